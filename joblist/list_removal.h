#pragma once

class Form1;

// Removing entries: double-click or the Delete key removes the selected entry,
// "Clear List" removes them all. None of them acts while the window is busy.
void ListView1_DblClick(Form1& form);
void ListView1_KeyDown(Form1& form, int keyCode);
void PushButton5_Click(Form1& form);
