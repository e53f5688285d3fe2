#pragma once

#include <QString>

class ExportHost;

// "Start Saving Layers": takes every document of the job list apart into one
// file per layer with pixels, in the chosen format and output folder.
void PushButton7_Click(ExportHost& host);

// The text after the last separator of path, or all of it when there is none.
QString GetFileName(const QString& path);
