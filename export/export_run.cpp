#include "export/export_run.h"

#include "app/main_window.h"
#include "app/services.h"
#include "app/trapped_handler.h"
#include "export/layer_walk.h"
#include "export/photoshop_automation.h"
#include "joblist/job_list.h"
#include "platform/event_loop.h"
#include "platform/file_attributes.h"
#include "platform/text_progress_bar.h"

#include <QLineEdit>

using automation::Required;

namespace {

const QString kContext = QStringLiteral("in Brintmoor2021/08/31.Form1.PushButton7_Click ");

class TrappedSteps final : public SaveSteps {
public:
    explicit TrappedSteps(TrappedHandler& handler) : handler_(handler) {}
    void step(int label, const std::function<void()>& body) override { handler_.step(label, body); }
    bool test(int label, const std::function<bool()>& condition) override {
        return handler_.test(label, condition);
    }

private:
    TrappedHandler& handler_;
};

}  // namespace

QString GetFileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void PushButton7_Click(Form1& form) {
    TrappedHandler handler(form.dialogs(), &form, kContext);
    TrappedSteps steps(handler);
    JobList& list = form.jobList();

    if (!handler.test(100, [&] { return list.count() > 0; })) {
        handler.step(198, [&] { form.MsgBox(QStringLiteral("No files added.")); });
        return;
    }
    if (!handler.test(102, [&] { return FolderExists(form.Text3->text()); })) {
        handler.step(196, [&] {
            form.MsgBox(QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return;
    }
    handler.step(104, [&] { form.setMousePointer(Form1::Pointer::Hourglass); });

    std::shared_ptr<automation::Application> app;
    handler.step(106, [&] { app = form.services().automation.createObject(automation::kPhotoshopProgId); });

    // Loop counters and their end values live for the whole run: a loop whose
    // start fails is entered with whatever they held.
    int i = 0, iEnd = 0, j = 0, jEnd = 0, k = 0, kEnd = 0;
    QString path, fileName, baseName;
    QStringList pieces;
    std::shared_ptr<automation::Document> document;

    bool more = handler.loopStart(108, [&] {
        iEnd = list.count();  // read once: entries added during the run wait for the next one
        i = 1;
        return i <= iEnd;
    });
    while (more) {
        handler.step(114, [&] { path = list.text(i); });
        handler.step(112, [&] { form.ProgressBar1->setPercent(double(i) / list.count() * 100.0); });
        handler.step(112, [&] {
            form.ProgressBar1->setCaption(QStringLiteral("Processing: ") + GetFileName(path));
        });
        handler.step(110, [&] { DoEvents(); });
        handler.step(110, [&] { form.setMousePointer(Form1::Pointer::Hourglass); });

        handler.step(116, [&] { pieces = path.split(QLatin1Char('/')); });
        handler.step(118, [&] { fileName = pieces.value(pieces.size() - 1); });
        handler.step(120, [&] { pieces = fileName.split(QLatin1Char('.')); });
        handler.step(122, [&] { baseName.clear(); });
        bool inBase = handler.loopStart(124, [&] {
            jEnd = int(pieces.size()) - 2;
            j = 0;
            return j <= jEnd;
        });
        while (inBase) {
            handler.step(126, [&] { baseName += pieces.value(j) + QLatin1Char('.'); });
            inBase = handler.loopEnd(128, [&] { return ++j <= jEnd; });
        }
        if (handler.test(130, [&] { return !baseName.isEmpty(); }))
            handler.step(132, [&] { baseName.chop(1); });

        handler.step(134, [&] { document = Required(app).Open(path); });
        bool inLayers = handler.loopStart(136, [&] {
            kEnd = Required(Required(document).layers()).Count();
            k = 1;
            return k <= kEnd;
        });
        while (inLayers) {
            auto layer = [&] { return Required(Required(document).layers()).item(k); };
            if (handler.test(138, [&] { return Required(layer()).TypeName() == QLatin1String("LayerSet"); })) {
                handler.step(140, [&] {
                    std::shared_ptr<automation::Layer> group = layer();
                    ProcessLayerSet(form, baseName + QLatin1Char('_') + CheckedNamePart(Required(group).name()),
                                    group, app);
                });
            } else {
                SaveLayer(form, app, layer, baseName, k, steps, /*checkClipboard=*/false);
            }
            inLayers = handler.loopEnd(176, [&] { return ++k <= kEnd; });
        }
        handler.step(178, [&] { Required(document).Close(automation::kDoNotSaveChanges); });
        handler.step(180, [&] { document.reset(); });
        more = handler.loopEnd(182, [&] { return ++i <= iEnd; });
    }

    handler.step(184, [&] { Required(app).quit(); });
    handler.step(186, [&] { app.reset(); });
    handler.step(192, [&] { form.setMousePointer(Form1::Pointer::Default); });
    handler.step(194, [&] { form.ProgressBar1->setPercent(0); });
    handler.step(188, [&] { form.ProgressBar1->setCaption(QStringLiteral("Progress Bar")); });
    handler.step(190, [&] { form.MsgBox(QStringLiteral("Done.")); });
}
