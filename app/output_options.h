#pragma once

class Form1;

// The output format options, the output folder box with its "..." button,
// and the Help button. Every choice is stored the moment it is made.
void Option1_Click(Form1& form);
void Option2_Click(Form1& form);
void Option3_Click(Form1& form);
void Text3_Change(Form1& form);
void PushButton4_Click(Form1& form);
void PushButton16_Click(Form1& form);
