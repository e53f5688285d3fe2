#include "tests/psd/writer_readback.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace psd::writer_test {

namespace {

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

QJsonObject loadJson(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no readback output " + path);
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

Readback readBack(const std::string& documentPath, const std::string& outDir) {
    const std::string script = std::string(TESSAPLY_SOURCE_DIR) + "/tools/writer_readback.py";
    const std::string log = outDir + ".log";
    const std::string command = "/usr/bin/python3 " + shellQuoted(script) + " " +
                                shellQuoted(documentPath) + " " + shellQuoted(outDir) + " >" +
                                shellQuoted(log) + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        QFile output(QString::fromStdString(log));
        output.open(QIODevice::ReadOnly);
        throw std::runtime_error("reading back " + documentPath + " failed:\n" +
                                 output.readAll().toStdString());
    }
    Readback readback;
    readback.dir = outDir;
    readback.psdTools = loadJson(outDir + "/psdtools.json");
    readback.magick = loadJson(outDir + "/magick.json");
    readback.layout = loadJson(outDir + "/layout.json");
    readback.depth = readback.psdTools["depth"].toInt();
    return readback;
}

std::vector<uint32_t> Readback::samples(const QJsonValue& file) const {
    QFile in(QString::fromStdString(dir) + "/" + file.toString());
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing readback file " + file.toString().toStdString());
    const QByteArray bytes = in.readAll();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    std::vector<uint32_t> out;
    if (depth == 8)
        return {p, p + bytes.size()};
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(p[i] | (p[i + 1] << 8));  // little-endian dumps
    return out;
}

std::vector<uint32_t> layerSamples(const WriteLayer& layer, const WriteOptions& options) {
    if (options.depth == 8 && !layer.pixels.empty())
        return {layer.pixels.begin(), layer.pixels.end()};
    if (options.depth == 16 && !layer.pixels16.empty())
        return {layer.pixels16.begin(), layer.pixels16.end()};
    const size_t rowLength =
        static_cast<size_t>(layer.width) * (options.mode == ColorMode::CMYK ? 5 : 4);
    std::vector<uint32_t> out;
    std::vector<uint8_t> row8(options.depth == 8 ? rowLength : 0);
    std::vector<uint16_t> row16(options.depth == 16 ? rowLength : 0);
    for (int32_t y = 0; y < layer.height; ++y) {
        layer.rows(y, RowBuffer{row8, row16});
        if (options.depth == 8)
            out.insert(out.end(), row8.begin(), row8.end());
        else
            out.insert(out.end(), row16.begin(), row16.end());
    }
    return out;
}

std::vector<uint32_t> maskSamples(const WriteMask& mask, const WriteOptions& options) {
    if (options.depth == 8)
        return {mask.values.begin(), mask.values.end()};
    return {mask.values16.begin(), mask.values16.end()};
}

std::string firstDifference(const std::vector<uint32_t>& actual,
                            const std::vector<uint32_t>& expected, uint32_t tolerance) {
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " samples, " + std::to_string(expected.size()) +
               " expected";
    for (size_t i = 0; i < actual.size(); ++i) {
        const uint32_t difference =
            actual[i] > expected[i] ? actual[i] - expected[i] : expected[i] - actual[i];
        if (difference > tolerance)
            return "sample " + std::to_string(i) + " is " + std::to_string(actual[i]) + ", " +
                   std::to_string(expected[i]) + " expected";
    }
    return "";
}

}  // namespace psd::writer_test
