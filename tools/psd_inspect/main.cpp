// psd-inspect [--png DIR] FILE
// Prints the document's size, mode, depth and layer tree (topmost first) as JSON. With
// --png, also writes every layer that has pixels as DIR/P.png, P being the layer's
// 1-based position path ("2-1-3" = third child of the first child of the second layer).
#include "psd/psd_document.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

void printLayers(const std::vector<psd::LayerNode>& layers, const std::string& indent) {
    std::cout << "[";
    for (size_t i = 0; i < layers.size(); ++i) {
        const psd::LayerNode& layer = layers[i];
        std::cout << (i ? "," : "") << "\n"
                  << indent << "  {\"name\": " << jsonString(layer.name)
                  << ", \"visible\": " << (layer.visible ? "true" : "false");
        if (layer.isGroup) {
            std::cout << ", \"type\": \"LayerSet\", \"layers\": ";
            printLayers(layer.children, indent + "  ");
        } else {
            std::cout << ", \"type\": \"ArtLayer\", \"bounds\": [" << layer.left << ", "
                      << layer.top << ", " << layer.right << ", " << layer.bottom << "]"
                      << ", \"opacity\": " << int(layer.opacity)
                      << ", \"blendKey\": " << jsonString(layer.blendKey);
        }
        std::cout << "}";
    }
    if (!layers.empty())
        std::cout << "\n" << indent;
    std::cout << "]";
}

void writePngs(const psd::Document& doc, const std::vector<psd::LayerNode>& layers,
               const QString& dir, const std::string& prefix) {
    for (size_t i = 0; i < layers.size(); ++i) {
        std::string path = prefix + std::to_string(i + 1);
        const psd::LayerNode& layer = layers[i];
        if (layer.isGroup) {
            writePngs(doc, layer.children, dir, path + "-");
            continue;
        }
        psd::Image image = doc.decodeLayer(layer);
        if (!image.pixels)
            continue;
        QImage picture(image.pixels.get(), image.width, image.height, image.width * 4,
                       QImage::Format_RGBA8888);
        QString file = dir + "/" + QString::fromStdString(path) + ".png";
        if (!picture.save(file, "PNG"))
            throw psd::Error("cannot write " + file.toStdString());
    }
}

int usage() {
    std::cerr << "usage: psd-inspect [--png DIR] FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pngDir;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--png" && i + 1 < argc)
            pngDir = argv[++i];
        else if (file.empty() && !arg.empty() && arg[0] != '-')
            file = arg;
        else
            return usage();
    }
    if (file.empty())
        return usage();
    try {
        auto doc = psd::Document::openFile(file);
        std::cout << "{\"width\": " << doc->width() << ", \"height\": " << doc->height()
                  << ", \"mode\": \"" << psd::colorModeName(doc->mode())
                  << "\", \"depth\": " << doc->depth() << ", \"layers\": ";
        printLayers(doc->layers(), "");
        std::cout << "}\n";
        if (!pngDir.empty())
            writePngs(*doc, doc->layers(), QString::fromStdString(pngDir), "");
    } catch (const psd::Error& error) {
        std::cout.flush();
        std::cerr << "psd-inspect: " << file << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
