#include "tests/support/fake_automation.h"

#include "export/window/picture_clipboard.h"
#include "platform/app_error.h"

#include <QFile>
#include <QFileInfo>

namespace {

class Layers;

class Layer final : public automation::Layer {
public:
    Layer(FakeAutomation& fake, PictureClipboard& clipboard, const FakeLayer& spec)
        : fake_(fake), clipboard_(clipboard), spec_(spec) {}
    QString TypeName() override {
        fake_.log("TypeName " + spec_.name);
        return spec_.group ? QStringLiteral("LayerSet") : QStringLiteral("ArtLayer");
    }
    QString name() override { return spec_.name; }
    std::shared_ptr<automation::Layers> layers() override;
    automation::LayerFacts facts() override {
        automation::LayerFacts facts;
        facts.left = spec_.position.x();
        facts.top = spec_.position.y();
        facts.right = facts.left + (spec_.group ? 0 : spec_.size.width());
        facts.bottom = facts.top + (spec_.group ? 0 : spec_.size.height());
        facts.visible = spec_.visible;
        facts.opacity = spec_.opacity;
        facts.blendKey = spec_.blendKey;
        return facts;
    }
    void Copy() override {
        fake_.log("Copy " + spec_.name);
        if (spec_.failCopy)
            throw AppError(8800, QStringLiteral("Copy failed for ") + spec_.name);
        if (spec_.size.isEmpty())
            clipboard_.clear();
        else
            clipboard_.setPicture(FakeAutomation::pictureOf(spec_));
    }

private:
    FakeAutomation& fake_;
    PictureClipboard& clipboard_;
    const FakeLayer& spec_;
};

class Layers final : public automation::Layers {
public:
    Layers(FakeAutomation& fake, PictureClipboard& clipboard,
           const std::vector<FakeLayer>& children, int reportedCount)
        : fake_(fake), clipboard_(clipboard), children_(children), reportedCount_(reportedCount) {}
    int Count() override { return reportedCount_ >= 0 ? reportedCount_ : int(children_.size()); }
    std::shared_ptr<automation::Layer> item(int index) override {
        if (index < 1 || index > int(children_.size()))
            throw AppError(8, QStringLiteral("No such layer: %1").arg(index));
        return std::make_shared<Layer>(fake_, clipboard_, children_[size_t(index - 1)]);
    }

private:
    FakeAutomation& fake_;
    PictureClipboard& clipboard_;
    const std::vector<FakeLayer>& children_;
    int reportedCount_;
};

std::shared_ptr<automation::Layers> Layer::layers() {
    if (!spec_.group)
        throw AppError(438, QStringLiteral("Object doesn't support this property or method"));
    return std::make_shared<Layers>(fake_, clipboard_, spec_.children, spec_.reportedCount);
}

class Document final : public automation::Document {
public:
    Document(FakeAutomation& fake, PictureClipboard& clipboard, QString path,
             const std::vector<FakeLayer>* layers)
        : fake_(fake), clipboard_(clipboard), path_(std::move(path)), layers_(layers) {}
    std::shared_ptr<automation::Layers> layers() override {
        static const std::vector<FakeLayer> none;
        return std::make_shared<Layers>(fake_, clipboard_, layers_ ? *layers_ : none, -1);
    }
    int width() override { return fake_.canvas.width(); }
    int height() override { return fake_.canvas.height(); }
    void SaveAs(const QString& path) override {
        fake_.log("SaveAs " + path);
        QFile::remove(path);
        if (!QFile::copy(path_, path))
            throw AppError(8800, QStringLiteral("Could not save ") + path);
    }
    void Close() override { fake_.log("Close"); }
    void Close(std::int16_t options) override { fake_.log("Close " + QString::number(options)); }

private:
    FakeAutomation& fake_;
    PictureClipboard& clipboard_;
    QString path_;
    const std::vector<FakeLayer>* layers_;
};

class Application final : public automation::Application {
public:
    Application(FakeAutomation& fake, PictureClipboard& clipboard)
        : fake_(fake), clipboard_(clipboard) {}
    std::shared_ptr<automation::Document> Open(const QString& path) override {
        fake_.log("Open " + path);
        if (fake_.failOpen.count(path))
            throw AppError(8800, QStringLiteral("Could not open ") + path);
        if (auto found = fake_.documents.find(path); found != fake_.documents.end())
            return std::make_shared<Document>(fake_, clipboard_, path, &found->second);
        if (path.endsWith(QLatin1String(".bmp")) && QFileInfo(path).isFile())
            return std::make_shared<Document>(fake_, clipboard_, path, nullptr);
        throw AppError(8800, QStringLiteral("Could not open ") + path);
    }
    void quit() override { fake_.log("quit"); }

private:
    FakeAutomation& fake_;
    PictureClipboard& clipboard_;
};

}  // namespace

FakeLayer Pixels(const QString& name, QColor colour, QSize size) {
    FakeLayer layer;
    layer.name = name;
    layer.colour = colour;
    layer.size = size;
    return layer;
}

FakeLayer Group(const QString& name, std::vector<FakeLayer> children) {
    FakeLayer layer;
    layer.name = name;
    layer.group = true;
    layer.children = std::move(children);
    return layer;
}

void FakeAutomation::log(const QString& call) {
    if (onCall)
        onCall(call);
    calls << call;
}

QImage FakeAutomation::pictureOf(const FakeLayer& layer) {
    QImage image(layer.size, QImage::Format_ARGB32);
    image.fill(layer.colour);
    return image;
}

std::shared_ptr<automation::Application> FakeAutomation::createApplication(
    PictureClipboard& clipboard) {
    ++created;
    return std::make_shared<Application>(*this, clipboard);
}

void FakeAutomation::registerIn(automation::Factory& factory) {
    factory.registerClass(automation::kPhotoshopProgId, [this](PictureClipboard& clipboard) {
        return createApplication(clipboard);
    });
}
