#include "export/window/layer_walk.h"

#include "export/output_names.h"
#include "export/output_rules.h"
#include "export/window/clipboard_picture.h"
#include "export/window/file_deletion.h"
#include "export/window/layer_walk_host.h"
#include "export/window/photoshop_automation.h"
#include "export/window/picture_clipboard.h"
#include "export/window/picture_errors.h"
#include "export/window/save_as_jpg.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "pictures/output_file.h"
#include "platform/app_error.h"

#include <QScopeGuard>

#include <cstdint>
#include <limits>
#include <utility>

using automation::Required;

namespace {

constexpr std::uint8_t kJpegQuality = 100;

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

// One layer's files: its output, built and claimed once, and the temporary
// bitmap of a PSD or JPG run.
class LayerFiles {
public:
    LayerFiles(LayerWalkHost& host, OutputNames& names, const LayerLookup& layer,
               const QString& prefix, int index)
        : host_(host), names_(names), layer_(layer), prefix_(prefix), index_(index) {}
    ~LayerFiles() { removeTemporary(); }

    // True once the layer's name turned out unusable: nothing more is done.
    bool refused() const { return refused_; }

    // Builds and claims the output name on first use.
    const QString& output(OutputFormat format) {
        if (!output_.isEmpty())
            return output_;
        const QString name = Required(layer_()).name();
        if (!IsUsableName(name)) {
            refused_ = true;
            CheckedNamePart(name);
        }
        output_ =
            names_.claim(LayerOutputPath(host_.outputFolder(), prefix_, index_, name, format));
        return output_;
    }

    // The copied picture; a layer without one says so by name.
    QImage picture() {
        QImage copied = ClipboardPicture(host_.clipboard());
        if (copied.isNull())
            throw AppError(ErrorNumber::InvalidPicture,
                           QStringLiteral("The layer \"%1\" has no pixels to save")
                               .arg(Required(layer_()).name()));
        return copied;
    }

    // Writes the copied picture as a bitmap of a name of its own, beside the output.
    void writeTemporary() {
        const QImage copied = picture();
        const QString folder = OutputFolderPrefix(host_.outputFolder());
        int error = 0;
        const QString reserved = CreateUniqueFile(folder, ExtensionOf(OutputFormat::Bmp), &error);
        if (reserved.isEmpty())
            throw AppError(ErrorNumber::PathFileAccessError,
                           QStringLiteral("Cannot make a temporary picture in %1 (%2)")
                               .arg(folder, SystemErrorText(error)));
        try {
            WithAppErrors([&] { WriteBmp(copied, reserved); });
        } catch (...) {
            KillFile(reserved);
            throw;
        }
        temporary_ = reserved;
    }

    const QString& temporary() const {
        if (temporary_.isEmpty())
            throw AppError(ErrorNumber::FileNotFound,
                           QStringLiteral("File not found: no picture was written for the layer"));
        return temporary_;
    }

    // Deletes the temporary bitmap, and nothing else, once.
    void removeTemporary(const std::function<void()>& yield = {}) {
        if (!temporary_.isEmpty())
            KillFile(std::exchange(temporary_, QString()), yield);
    }

private:
    LayerWalkHost& host_;
    OutputNames& names_;
    const LayerLookup& layer_;
    const QString& prefix_;
    const int index_;
    QString output_;
    QString temporary_;
    bool refused_ = false;
};

}  // namespace

void SaveLayer(LayerWalkHost& host, OutputNames& names,
               const std::shared_ptr<automation::Application>& app, const LayerLookup& layer,
               const QString& prefix, int index, LabelledSteps& steps, bool checkClipboard) {
    LayerFiles files(host, names, layer, prefix, index);
    auto pictureMissing = [&] {
        return checkClipboard && ClipboardPicture(host.clipboard()).isNull();
    };
    auto yield = [&] { host.yield(); };

    steps.step(142, [&] {
        host.setProgressCaption(QStringLiteral("Saving ") + Required(layer()).name());
    });
    steps.step(144, [&] { Required(layer()).Copy(); });

    if (steps.test(146, [&] { return host.chosenFormat() == OutputFormat::Psd; })) {
        if (pictureMissing())
            return;
        std::shared_ptr<automation::Document> converted;
        steps.step(148, [&] {
            files.output(OutputFormat::Psd);
            files.writeTemporary();
        });
        if (files.refused())
            return;
        steps.step(150, [&] { converted = Required(app).Open(files.temporary()); });
        steps.step(152, [&] { Required(converted).SaveAs(files.output(OutputFormat::Psd)); });
        steps.step(154, [&] { Required(converted).Close(); });
        steps.step(158, [&] { files.removeTemporary(yield); });
    } else if (steps.test(160, [&] { return host.chosenFormat() == OutputFormat::Jpg; })) {
        if (pictureMissing())
            return;
        steps.step(162, [&] {
            files.output(OutputFormat::Jpg);
            files.writeTemporary();
        });
        if (files.refused())
            return;
        // The picture box lets go of the layer once its JPEG is written, however
        // the steps end: the next layer is decoded with nothing of this one held
        // but the clipboard's copy, which the engine drops before it decodes.
        const auto letGo = qScopeGuard([&host] { host.setScratchPicture(QImage()); });
        steps.step(164, [&] {
            // Let go of the previous layer's picture first: a load that fails must
            // not leave it there to be saved under this layer's name, and the
            // two are never held at once.
            host.setScratchPicture(QImage());
            host.setScratchPicture(WithAppErrors([&] { return ReadBmp(files.temporary()); }));
        });
        steps.step(166, [&] {
            SavePictureJPG(host.scratchPicture(), files.output(OutputFormat::Jpg), kJpegQuality);
        });
        steps.step(170, [&] { files.removeTemporary(yield); });
    } else if (steps.test(172, [&] { return host.chosenFormat() == OutputFormat::Bmp; })) {
        if (pictureMissing())
            return;
        steps.step(174, [&] {
            const QString& output = files.output(OutputFormat::Bmp);
            WithAppErrors([&] { WriteBmp(files.picture(), output); });
        });
    }
}

void ProcessLayerSet(LayerWalkHost& host, OutputNames& names, const QString& prefix,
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
        if (IsGroupTypeName(Required(child).TypeName()))
            ProcessLayerSet(host, names, GroupPrefix(prefix, CheckedNamePart(child->name())), child,
                            app);
        else
            SaveLayer(
                host, names, app, [&] { return child; }, prefix, k, bare,
                /*checkClipboard=*/true);
    }
}
