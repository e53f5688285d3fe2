#pragma once

#include <QString>

class Form1;

// "Start Saving Layers": takes every document of the job list apart into one
// file per layer with pixels, in the chosen format and output folder.
void PushButton7_Click(Form1& form);

// The text after the last separator of path, or all of it when there is none.
QString GetFileName(const QString& path);
