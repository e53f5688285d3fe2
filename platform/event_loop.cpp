/*
 * Handles the events already waiting, then returns without waiting for more.
 */
#include "platform/event_loop.h"

#include <QCoreApplication>

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
