#pragma once

class Form1;

// Tells the user, at the end of start-up, when no document engine can be
// created. Never raises.
void CheckPhotoshopInstalled(Form1& form);
