#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class SampleFilesHost;

// The example documents in the folder Samples beside the program. The first
// start records their paths under "Snapshot", joined with "|" and scrambled;
// "Load Sample/Example Files" adds those that still exist and are not listed.

// Not a secret: the scramble only keeps the paths from being read at a glance.
inline constexpr QByteArrayView kSampleKey = "quorvane";

// Shifts every byte by the key byte at the same place, the key repeating from
// its start: x + k, less 255 past 255. The result has the text's length and
// no zero byte. `yield` runs once per byte. Throws AppError 5 for an empty key.
QByteArray ScrambleText(QByteArrayView text, QByteArrayView key,
                        const std::function<void()>& yield = {});
// The reverse: y - k, plus 255 below 1. Gives back every byte from 1 to 255.
QByteArray UnscrambleText(QByteArrayView text, QByteArrayView key,
                          const std::function<void()>& yield = {});

// The stored text of "Snapshot" for a list of paths and back. Paths are
// scrambled as UTF-8 and the scrambled bytes kept one character each, so
// every valid path without "|" comes back exactly.
QString ScrambledSampleList(const QString& joinedPaths, const std::function<void()>& yield = {});
QString UnscrambledSampleList(const QString& stored, const std::function<void()>& yield = {});

// Records the paths of the files in Samples, in listing order, as "Snapshot"
// (an empty text when there are none). Failures reach the caller.
void BuildSampleList(SampleFilesHost& host);

// Appends every recorded sample that exists and is not yet listed, then asks
// whether to open the Samples folder in the desktop's file manager.
void AddSampleFiles(SampleFilesHost& host);

// True when an entry's text equals path exactly (letter case counts).
bool IsInJobList(SampleFilesHost& host, const QString& path);

// "Load Sample/Example Files".
void PushButton9_Click(SampleFilesHost& host);
