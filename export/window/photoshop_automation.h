#pragma once

// The automation surface the export drives: an application that opens
// documents, documents and groups with their collections of layers, and
// layers that copy their pixels to the clipboard. Objects are created through
// a factory keyed by ProgID, so the built-in document engine, another server
// or a test's scripted fake can serve it. Every member may throw AppError.

#include "export/layer_facts.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class PictureClipboard;

namespace automation {

inline const QString kPhotoshopProgId = QStringLiteral("Photoshop.Application");
// The value of Close() that closes a document without saving and without asking.
inline constexpr std::int16_t kDoNotSaveChanges = 2;

class Layer;

using LayerFacts = ::LayerFacts;

// The direct children of a document or a group, topmost first.
class Layers {
public:
    virtual ~Layers() = default;
    virtual int Count() = 0;
    // 1-based; an index outside 1..Count() throws.
    virtual std::shared_ptr<Layer> item(int index) = 0;
};

class Layer {
public:
    virtual ~Layer() = default;
    // kGroupTypeName for a group, anything else for a layer with pixels.
    virtual QString TypeName() = 0;
    virtual QString name() = 0;
    // The children of a group; throws for any other layer.
    virtual std::shared_ptr<Layers> layers() = 0;
    virtual LayerFacts facts() = 0;
    // Puts the layer's pixels as a picture on the clipboard the application
    // was created with.
    virtual void Copy() = 0;
};

class Document {
public:
    virtual ~Document() = default;
    virtual std::shared_ptr<Layers> layers() = 0;
    // The canvas, in pixels.
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void SaveAs(const QString& path) = 0;
    virtual void Close() = 0;
    virtual void Close(std::int16_t saveOptions) = 0;
};

class Application {
public:
    virtual ~Application() = default;
    virtual std::shared_ptr<Document> Open(const QString& path) = 0;
    virtual void quit() = 0;
};

// The object behind a reference, or AppError 91 when there is none.
template <class T>
T& Required(const std::shared_ptr<T>& object);

// Creates application objects by ProgID. Each application copies layers to
// the clipboard it is created with, so runs with clipboards of their own can
// share one factory.
class Factory {
public:
    using Creator = std::function<std::shared_ptr<Application>(PictureClipboard& clipboard)>;

    void registerClass(const QString& progId, Creator creator);
    // Throws AppError 429 when no class is registered under progId or the
    // creator gives nothing.
    std::shared_ptr<Application> createObject(const QString& progId,
                                              PictureClipboard& clipboard) const;

private:
    std::map<QString, Creator> creators_;
};

[[noreturn]] void ThrowObjectNotSet();

template <class T>
T& Required(const std::shared_ptr<T>& object) {
    if (!object)
        ThrowObjectNotSet();
    return *object;
}

}  // namespace automation
