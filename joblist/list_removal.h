#pragma once

class JobListHost;

// Removing entries: double-click or the Delete key removes the selected entry,
// "Clear List" removes them all. None of them acts while the window is busy.
void ListView1_DblClick(JobListHost& host);
void ListView1_KeyDown(JobListHost& host, int keyCode);
void PushButton5_Click(JobListHost& host);
