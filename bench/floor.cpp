// bench-floor <output folder> <document>...
// bench-floor --names <document>...   lists the file names a JPG export gives, one a line
//
// The least any JPG export of these documents can cost: the engine's own
// decode of every layer with pixels, flattened onto white and handed to bare
// TurboJPEG (4:4:4, quality 100, accurate DCT, as the program encodes), one
// file per layer under the program's names. No clipboard, no temporary file,
// one reused encoder and buffer.
#include "psd/read/document.h"

#include <turbojpeg.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// x / 255 rounded, exact for 0 <= x <= 255 * 255; the program's own rounding.
inline unsigned div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

void flattenOntoWhite(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3], white = 255u * (255u - a);
        rgb[0] = uint8_t(div255(rgba[0] * a + white));
        rgb[1] = uint8_t(div255(rgba[1] * a + white));
        rgb[2] = uint8_t(div255(rgba[2] * a + white));
    }
}

// The document's name without its last extension, as the program names files.
std::string baseName(const std::string& path) {
    const std::string file = path.substr(path.find_last_of('/') + 1);
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? std::string() : file.substr(0, dot);
}

class Encoder {
public:
    Encoder() : handle_(tjInitCompress()) {}
    ~Encoder() {
        tjDestroy(handle_);
        tjFree(jpeg_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Throws a message naming the file on any failure.
    void save(const psd::Image& image, const std::string& path) {
        const size_t pixels = size_t(image.width) * size_t(image.height);
        if (rgb_.size() < pixels * 3)
            rgb_.resize(pixels * 3);
        flattenOntoWhite(image.pixels.get(), rgb_.data(), pixels);
        if (tjCompress2(handle_, rgb_.data(), image.width, image.width * 3, image.height, TJPF_RGB,
                        &jpeg_, &size_, TJSAMP_444, 100, TJFLAG_ACCURATEDCT) != 0)
            throw std::runtime_error(path + ": " + tjGetErrorStr2(handle_));
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
        if (!file || std::fwrite(jpeg_, 1, size_, file.get()) != size_)
            throw std::runtime_error(path + ": cannot write the file");
    }

private:
    tjhandle handle_;
    unsigned char* jpeg_ = nullptr;  // grown by TurboJPEG as needed, reused across layers
    unsigned long size_ = 0;
    std::vector<uint8_t> rgb_;
};

// Index is the 1-based position among the container's direct children, groups counted.
// Layers with empty bounds have no pixels and give no file.
template <class Visit>
void walkLayers(const std::vector<psd::LayerNode>& nodes, const std::string& prefix, Visit& visit) {
    for (size_t k = 0; k < nodes.size(); ++k) {
        const psd::LayerNode& node = nodes[k];
        if (node.isGroup)
            walkLayers(node.children, prefix + "_" + node.name, visit);
        else if (node.width() > 0 && node.height() > 0)
            visit(node, prefix + "_" + std::to_string(k + 1) + "_" + node.name + ".jpg");
    }
}

void exportDocument(const psd::Document& doc, const std::string& prefix, const std::string& folder,
                    Encoder& encoder) {
    auto save = [&](const psd::LayerNode& node, const std::string& name) {
        const psd::Image image = doc.decodeLayer(node);
        if (image.pixels)
            encoder.save(image, folder + name);
    };
    walkLayers(doc.layers(), prefix, save);
}

void listNames(const psd::Document& doc, const std::string& prefix) {
    auto print = [](const psd::LayerNode&, const std::string& name) {
        std::printf("%s\n", name.c_str());
    };
    walkLayers(doc.layers(), prefix, print);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <output folder> <document>...\n"
                     "       %s --names <document>...\n",
                     argv[0], argv[0]);
        return 2;
    }
    const bool namesOnly = std::string(argv[1]) == "--names";
    const std::string folder = std::string(argv[1]) + "/";
    Encoder encoder;
    for (int i = 2; i < argc; ++i) {
        try {
            const auto doc = psd::Document::openFile(argv[i]);
            if (namesOnly)
                listNames(*doc, baseName(argv[i]));
            else
                exportDocument(*doc, baseName(argv[i]), folder, encoder);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench-floor: %s: %s\n", argv[i], e.what());
            return 1;
        }
    }
    return 0;
}
