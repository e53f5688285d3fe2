#pragma once

class ExportHost;

// Tells the user, at the end of start-up, when no document engine can be
// created. Never raises.
void CheckPhotoshopInstalled(ExportHost& host);
