/*
 * Runs the whole export from one button click: it checks the job list and the folder, creates the
 * application, then opens each document in turn and walks its top-level layers. Groups go to
 * ProcessLayerSet and other layers to SaveLayer, with one OutputNames serving the entire run. The
 * work is cut into numbered steps under one handler, so values passed from step to step live in
 * variables outside the step bodies.
 */
#include "export/window/export_run.h"

#include "export/output_names.h"
#include "export/output_rules.h"
#include "export/window/export_host.h"
#include "export/window/layer_walk.h"
#include "export/window/photoshop_automation.h"
#include "export/window/picture_clipboard.h"
#include "platform/error_context.h"
#include "platform/file_attributes.h"
#include "platform/labelled_steps.h"
#include "platform/trapped_handler.h"

#include <QScopeGuard>

using automation::Required;

QString GetFileName(const QString& path) {
    // With no separator lastIndexOf gives -1, so the cut starts at 0 and keeps everything. For
    // "a/b.psd" it gives 1, and the text from 2 on is "b.psd".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void PushButton7_Click(ExportHost& host) {
    // A click while a run yields would start a second run inside the first.
    if (host.isRunning())
        return;
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton7_Click"));
    TrappedSteps steps(handler);
    OutputNames names;

    if (!handler.test(100, [&] { return host.jobCount() > 0; })) {
        handler.step(198, [&] { host.MsgBox(QStringLiteral("No files added.")); });
        return;
    }
    if (!handler.test(102, [&] { return FolderExists(host.outputFolder()); })) {
        handler.step(196, [&] {
            host.MsgBox(QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return;
    }
    // Both early returns lie above this point, so they have no pointer or run flag to put back.
    handler.step(104, [&] { host.setBusy(true); });
    host.setRunning(true);
    // However the run ends, nothing of its last layer stays held.
    const auto ended = qScopeGuard([&host] {
        host.setRunning(false);
        host.setScratchPicture(QImage());
        host.clipboard().release();
    });

    std::shared_ptr<automation::Application> app;
    handler.step(106, [&] {
        app = host.automation().createObject(automation::kPhotoshopProgId, host.clipboard());
    });

    // Loop counters and their end values live for the whole run: a loop whose
    // start fails is entered with whatever they held.
    int i = 0, iEnd = 0, k = 0, kEnd = 0;
    QString path, baseName;
    std::shared_ptr<automation::Document> document;

    bool more = handler.loopStart(108, [&] {
        iEnd = host.jobCount();  // read once: entries added during the run wait for the next one
        // No output of the run may replace a document it is yet to read.
        for (int entry = 1; entry <= iEnd; ++entry)
            names.protectDocument(host.jobPath(entry));
        i = 1;
        return i <= iEnd;
    });
    while (more) {
        handler.step(114, [&] {
            path = host.jobPath(i);
            names.beginDocument(path);
        });
        // Shows the document being started, not those finished: the first of four gives 25, and
        // the last gives 100 before its layers are saved. The cast keeps the division from
        // truncating to 0.
        handler.step(112, [&] { host.setProgressPercent(double(i) / host.jobCount() * 100.0); });
        handler.step(112, [&] {
            host.setProgressCaption(QStringLiteral("Processing: ") + GetFileName(path));
        });
        handler.step(110, [&] { host.yield(); });
        handler.step(110, [&] { host.setBusy(true); });
        handler.step(116, [&] { baseName = DocumentBaseName(path); });

        handler.step(134, [&] { document = Required(app).Open(path); });
        bool inLayers = handler.loopStart(136, [&] {
            kEnd = Required(Required(document).layers()).Count();
            k = 1;
            return k <= kEnd;
        });
        while (inLayers) {
            // Looks the layer up afresh on each call with the current k, so a failed lookup is
            // reported by the step that needed it.
            auto layer = [&] { return Required(Required(document).layers()).item(k); };
            if (handler.test(138, [&] { return IsGroupTypeName(Required(layer()).TypeName()); })) {
                handler.step(140, [&] {
                    std::shared_ptr<automation::Layer> group = layer();
                    // The entire group is a single step here: an error that leaves ProcessLayerSet
                    // abandons the rest of that group.
                    ProcessLayerSet(host, names,
                                    GroupPrefix(baseName, CheckedNamePart(Required(group).name())),
                                    group, app);
                });
            } else {
                // Without the clipboard check, a top-level layer that has no pixels raises an
                // error naming it, whereas inside a group such a layer is skipped silently.
                SaveLayer(host, names, app, layer, baseName, k, steps, /*checkClipboard=*/false);
            }
            inLayers = handler.loopEnd(176, [&] { return ++k <= kEnd; });
        }
        handler.step(178, [&] { Required(document).Close(automation::kDoNotSaveChanges); });
        // Emptied before the next round, so that if the next Open fails, this document's layers
        // are not walked again under another name.
        handler.step(180, [&] { document.reset(); });
        more = handler.loopEnd(182, [&] { return ++i <= iEnd; });
    }

    handler.step(184, [&] { Required(app).quit(); });
    handler.step(186, [&] { app.reset(); });
    handler.step(192, [&] { host.setBusy(false); });
    handler.step(194, [&] { host.setProgressPercent(0); });
    handler.step(188, [&] { host.setProgressCaption(QStringLiteral("Progress Bar")); });
    // The run flag is still set during this call, as the scope guard acts only when the function
    // returns.
    handler.step(190, [&] { host.MsgBox(QStringLiteral("Done.")); });
}
