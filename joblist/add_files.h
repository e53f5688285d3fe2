#pragma once

class Form1;
class QDragMoveEvent;
class QDropEvent;

// "Add PSD File(s)": adds the files chosen in the file dialog.
void PushButton1_Click(Form1& form);

// Refuses a drag that carries no local files.
void ListView1_OLEDragOver(Form1& form, QDragMoveEvent* event);

// Adds dropped files as they are, and the files of dropped folders and of
// every folder below them.
void ListView1_OLEDragDrop(Form1& form, QDropEvent* event);
