#pragma once

#include "pictures/output_file.h"
#include "psd/write/writer.h"

// The document writer's bytes into an output file: its length fields are
// filled in through the file's positioned writes.
class DocumentSink final : public psd::ByteSink {
public:
    explicit DocumentSink(OutputFile& out) : out_(out) {}

    bool append(std::span<const uint8_t> bytes) override {
        return out_.write(bytes.data(), bytes.size());
    }
    bool overwrite(uint64_t offset, std::span<const uint8_t> bytes) override {
        return out_.writeAt(offset, bytes.data(), bytes.size());
    }
    std::string failure() const override { return SystemErrorText(out_.error()).toStdString(); }

private:
    OutputFile& out_;
};
