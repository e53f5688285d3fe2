#pragma once

class OutputOptionsHost;

// The output format options, the output folder box with its "..." button,
// and the Help button. Every choice is stored the moment it is made.
void Option1_Click(OutputOptionsHost& host);
void Option2_Click(OutputOptionsHost& host);
void Option3_Click(OutputOptionsHost& host);
void Text3_Change(OutputOptionsHost& host);
void PushButton4_Click(OutputOptionsHost& host);
void PushButton16_Click(OutputOptionsHost& host);
