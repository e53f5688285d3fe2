#include "export/layer_walk.h"

#include "export/clipboard_picture.h"
#include "export/export_host.h"
#include "export/file_deletion.h"
#include "export/output_names.h"
#include "export/photoshop_automation.h"
#include "export/save_as_jpg.h"
#include "platform/app_error.h"
#include "platform/bmp_file.h"
#include "platform/output_file.h"
#include "platform/png_file.h"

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

bool IsUsableName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// One layer's files: its output, built and claimed once, and the temporary
// bitmap of a PSD or JPG run.
class LayerFiles {
public:
    LayerFiles(ExportHost& host, OutputNames& names, const LayerLookup& layer,
               const QString& prefix, int index)
        : host_(host), names_(names), layer_(layer), prefix_(prefix), index_(index) {}
    ~LayerFiles() { removeTemporary(); }

    // True once the layer's name turned out unusable: nothing more is done.
    bool refused() const { return refused_; }

    // Builds and claims the output name on first use.
    const QString& output(const char* extension) {
        if (!output_.isEmpty())
            return output_;
        const QString name = Required(layer_()).name();
        if (!IsUsableName(name)) {
            refused_ = true;
            CheckedNamePart(name);
        }
        output_ = names_.claim(OutputFolderPrefix(host_.outputFolder()) + prefix_ +
                               QLatin1Char('_') + QString::number(index_) + QLatin1Char('_') +
                               name + QLatin1String(extension));
        return output_;
    }

    // The copied picture, as the host writes it; a layer without one says so by name.
    QImage picture() {
        QImage copied = ClipboardPicture(host_.clipboard());
        if (copied.isNull())
            throw AppError(ErrorNumber::InvalidPicture,
                           QStringLiteral("The layer \"%1\" has no pixels to save")
                               .arg(Required(layer_()).name()));
        return host_.outputPicture(std::move(copied), Required(layer_()));
    }

    // Writes the copied picture as a bitmap of a name of its own, beside the output.
    void writeTemporary() {
        const QImage copied = picture();
        const QString folder = OutputFolderPrefix(host_.outputFolder());
        int error = 0;
        const QString reserved = CreateUniqueFile(folder, QStringLiteral(".bmp"), &error);
        if (reserved.isEmpty())
            throw AppError(ErrorNumber::PathFileAccessError,
                           QStringLiteral("Cannot make a temporary picture in %1 (%2)")
                               .arg(folder, SystemErrorText(error)));
        try {
            WriteBmp(copied, reserved);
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
    ExportHost& host_;
    OutputNames& names_;
    const LayerLookup& layer_;
    const QString& prefix_;
    const int index_;
    QString output_;
    QString temporary_;
    bool refused_ = false;
};

}  // namespace

const QString& CheckedNamePart(const QString& name) {
    if (!IsUsableName(name))
        throw AppError(ErrorNumber::PathFileAccessError,
                       QStringLiteral("The layer name \"%1\" cannot be part of a file name")
                           .arg(QString(name).replace(QChar(u'\0'), QStringLiteral("\\0"))));
    return name;
}

QString OutputFolderPrefix(const QString& folderText) {
    if (folderText.endsWith(QLatin1Char('/')))
        return folderText;
    return folderText + QLatin1Char('/');
}

void SaveLayer(ExportHost& host, OutputNames& names,
               const std::shared_ptr<automation::Application>& app, const LayerLookup& layer,
               const QString& prefix, int index, SaveSteps& steps, bool checkClipboard) {
    WalkObserver* observer = host.walkObserver();
    if (observer && observer->passesOver(Required(layer())))
        return;
    LayerFiles files(host, names, layer, prefix, index);
    if (observer)
        observer->layerReached(Required(layer()), index);
    auto pictureMissing = [&] {
        if (!checkClipboard || !ClipboardPicture(host.clipboard()).isNull())
            return false;
        if (observer)
            observer->layerSkipped();
        return true;
    };
    auto written = [&](const char* extension) {
        if (observer)
            observer->layerWritten(files.output(extension));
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
            files.output(".psd");
            files.writeTemporary();
        });
        if (files.refused())
            return;
        steps.step(150, [&] { converted = Required(app).Open(files.temporary()); });
        steps.step(152, [&] { Required(converted).SaveAs(files.output(".psd")); });
        steps.step(154, [&] { Required(converted).Close(); });
        steps.step(158, [&] { files.removeTemporary(yield); });
        written(".psd");
    } else if (steps.test(160, [&] { return host.chosenFormat() == OutputFormat::Jpg; })) {
        if (pictureMissing())
            return;
        if (host.encodesInPlace()) {
            steps.step(162, [&] {
                const QString& output = files.output(".jpg");
                SavePictureJPG(files.picture(), output, kJpegQuality);
            });
            written(".jpg");
            return;
        }
        steps.step(162, [&] {
            files.output(".jpg");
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
            host.setScratchPicture(ReadBmp(files.temporary()));
        });
        steps.step(166, [&] {
            SavePictureJPG(host.scratchPicture(), files.output(".jpg"), kJpegQuality);
        });
        steps.step(170, [&] { files.removeTemporary(yield); });
        written(".jpg");
    } else if (steps.test(172, [&] { return host.chosenFormat() == OutputFormat::Bmp; })) {
        if (pictureMissing())
            return;
        steps.step(174, [&] {
            const QString& output = files.output(".bmp");
            WriteBmp(files.picture(), output);
        });
        written(".bmp");
    } else if (host.chosenFormat() == OutputFormat::Png) {
        if (pictureMissing())
            return;
        steps.step(174, [&] {
            const QString& output = files.output(".png");
            WritePng(files.picture(), output, host.pngCompressionLevel());
        });
        written(".png");
    }
}

void ProcessLayerSet(ExportHost& host, OutputNames& names, const QString& prefix,
                     std::shared_ptr<automation::Layer> group,
                     const std::shared_ptr<automation::Application>& app) {
    host.yield();
    WalkObserver* observer = host.walkObserver();
    if (observer)
        observer->groupEntered(Required(group));
    std::shared_ptr<automation::Layers> children = Required(group).layers();
    // Children of a group are counted with a 16-bit index.
    const int count = Required(children).Count();
    if (count > std::numeric_limits<std::int16_t>::max())
        throw AppError(ErrorNumber::Overflow,
                       QStringLiteral("Overflow: the group \"%1\" has %2 layers")
                           .arg(group->name())
                           .arg(count));
    BareSaveSteps bare;
    for (int k = 1; k <= count; ++k) {
        std::shared_ptr<automation::Layer> child = children->item(k);
        if (Required(child).TypeName() == QLatin1String("LayerSet"))
            ProcessLayerSet(host, names, prefix + QLatin1Char('_') + CheckedNamePart(child->name()),
                            child, app);
        else
            SaveLayer(
                host, names, app, [&] { return child; }, prefix, k, bare,
                /*checkClipboard=*/true);
    }
    if (observer)
        observer->groupLeft();
}
