#pragma once

// The options of "tessaply export": declared with their help, read into the
// settings of a run and checked against each other, all before any work.
//
//   QCommandLineParser parser;
//   const ExportOptions options = ParseArguments({"export", "-f", "jpg", "a.psd"}, parser);

#include "export/batch/plan.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// What a run was asked for.
struct ExportOptions {
    BatchSettings settings;
    QStringList paths;
    bool dryRun = false;
    bool quiet = false;
    QString manifest;  // empty: none
    bool keepTree = false;
};

// A usage error: what is wrong, for stderr, and exit code 2.
struct UsageError {
    QString problem;
};

// Declares the options on `parser` and reads the arguments (without the
// program's name) into the options, raising UsageError for the first thing
// wrong. With --help or --version nothing more is read. The manifest's folder
// and (but for a dry run) the output folder are made, and each proved
// writable, so that neither fails after the work.
ExportOptions ParseArguments(const QStringList& arguments, QCommandLineParser& parser);

// The help, as "tessaply export --help" prints it.
QString ExportHelp(const QCommandLineParser& parser);
