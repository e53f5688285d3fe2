#include "export/layer_walk.h"

#include "export/clipboard_picture.h"
#include "export/export_host.h"
#include "export/file_deletion.h"
#include "export/photoshop_automation.h"
#include "export/save_as_jpg.h"
#include "platform/app_error.h"
#include "platform/bmp_file.h"

#include <cstdint>
#include <limits>

using automation::Required;

namespace {

constexpr std::uint8_t kJpegQuality = 100;

class BareSteps final : public SaveSteps {
public:
    void step(int, const std::function<void()>& body) override { body(); }
    bool test(int, const std::function<bool()>& condition) override { return condition(); }
};

// The clipboard's picture, or an error when the clipboard could not be read at all.
QImage ClipboardPicture(PictureClipboard& clipboard) {
    int format = 0;
    std::optional<QImage> picture = GetClipboardPicture(clipboard, format);
    if (!picture)
        throw AppError(ErrorNumber::ObjectNotSet,
                       QStringLiteral("Object variable or With block variable not set: "
                                      "the clipboard could not be read"));
    return *std::move(picture);
}

void WriteClipboardPicture(PictureClipboard& clipboard, const QString& path) {
    WriteBmp(ClipboardPicture(clipboard), path);
}

}  // namespace

const QString& CheckedNamePart(const QString& name) {
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        throw AppError(ErrorNumber::PathFileAccessError,
                       QStringLiteral("The layer name \"%1\" cannot be part of a file name")
                           .arg(QString(name).replace(QChar(u'\0'), QStringLiteral("\\0"))));
    return name;
}

void SaveLayer(ExportHost& host, const std::shared_ptr<automation::Application>& app,
               const LayerLookup& layer, const QString& prefix, int index, SaveSteps& steps,
               bool checkClipboard) {
    // Folder text and layer name are read afresh by every step that uses them.
    auto stem = [&] {
        return host.outputFolder() + prefix + QLatin1Char('_') + QString::number(index) +
               QLatin1Char('_') + CheckedNamePart(Required(layer()).name());
    };
    auto bmp = [&] { return stem() + QStringLiteral(".bmp"); };
    auto pictureMissing = [&] {
        return checkClipboard && ClipboardPicture(host.clipboard()).isNull();
    };

    steps.step(142, [&] {
        host.setProgressCaption(QStringLiteral("Saving ") + Required(layer()).name());
    });
    steps.step(144, [&] { Required(layer()).Copy(); });

    if (steps.test(146, [&] { return host.chosenFormat() == OutputFormat::Psd; })) {
        if (pictureMissing())
            return;
        std::shared_ptr<automation::Document> converted;
        steps.step(148, [&] { WriteClipboardPicture(host.clipboard(), bmp()); });
        steps.step(150, [&] { converted = Required(app).Open(bmp()); });
        steps.step(152, [&] { Required(converted).SaveAs(stem() + QStringLiteral(".psd")); });
        steps.step(154, [&] { Required(converted).Close(); });
        steps.step(158, [&] { KillFile(bmp(), [&] { host.yield(); }); });
    } else if (steps.test(160, [&] { return host.chosenFormat() == OutputFormat::Jpg; })) {
        if (pictureMissing())
            return;
        steps.step(162, [&] { WriteClipboardPicture(host.clipboard(), bmp()); });
        steps.step(164, [&] {
            // Let go of the previous layer's picture first: a load that fails must
            // not leave it there to be saved under this layer's name, and the
            // two are never held at once.
            host.setScratchPicture(QImage());
            host.setScratchPicture(ReadBmp(bmp()));
        });
        steps.step(166, [&] {
            SavePictureJPG(host.scratchPicture(), stem() + QStringLiteral(".jpg"), kJpegQuality);
        });
        steps.step(170, [&] { KillFile(bmp(), [&] { host.yield(); }); });
    } else if (steps.test(172, [&] { return host.chosenFormat() == OutputFormat::Bmp; })) {
        if (pictureMissing())
            return;
        steps.step(174, [&] { WriteClipboardPicture(host.clipboard(), bmp()); });
    }
}

void ProcessLayerSet(ExportHost& host, const QString& prefix,
                     std::shared_ptr<automation::Layer> group,
                     const std::shared_ptr<automation::Application>& app) {
    host.yield();
    std::shared_ptr<automation::Layers> children = Required(group).layers();
    // Children of a group are counted with a 16-bit index.
    const int count = Required(children).Count();
    if (count > std::numeric_limits<std::int16_t>::max())
        throw AppError(ErrorNumber::Overflow,
                       QStringLiteral("Overflow: the group \"%1\" has %2 layers")
                           .arg(group->name())
                           .arg(count));
    BareSteps bare;
    for (int k = 1; k <= count; ++k) {
        std::shared_ptr<automation::Layer> child = children->item(k);
        if (Required(child).TypeName() == QLatin1String("LayerSet"))
            ProcessLayerSet(host, prefix + QLatin1Char('_') + CheckedNamePart(child->name()), child,
                            app);
        else
            SaveLayer(
                host, app, [&] { return child; }, prefix, k, bare, /*checkClipboard=*/true);
    }
}
