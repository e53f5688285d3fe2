/*
 * Rewrites a PSD into a partial file next to the target, adding tagged blocks to its layer
 * records, and renames it once complete. addTaggedBlocks drives one Copier strictly forward
 * through the input: the early sections pass straight through, recordWith rebuilds the layer
 * records in memory, and the rest is streamed. The records have to be held because the two lengths
 * written before them depend on their total growth. A failure while copying removes the partial
 * file and is thrown on.
 */
#include "bench/tagged_blocks.h"

#include "psd/errors.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench {
namespace {

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

class Copier {
public:
    Copier(const std::string& from, const std::string& to) : from_(from), to_(to) {
        in_.reset(std::fopen(from.c_str(), "rb"));
        if (!in_)
            fail(from_, std::strerror(errno));
        out_.reset(std::fopen(to.c_str(), "wb"));
        if (!out_)
            fail(to_, std::strerror(errno));
    }

    std::vector<uint8_t> read(size_t count) {
        std::vector<uint8_t> bytes(count);
        if (count && std::fread(bytes.data(), 1, count, in_.get()) != count)
            fail(from_, "ends early");
        return bytes;
    }
    uint32_t read32() { return load32(read(4).data()); }
    uint16_t read16() {
        const std::vector<uint8_t> b = read(2);
        return uint16_t(b[0] << 8 | b[1]);
    }

    void write(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty() &&
            std::fwrite(bytes.data(), 1, bytes.size(), out_.get()) != bytes.size())
            fail(to_, std::strerror(errno));
    }
    void write32(uint32_t v) {
        std::vector<uint8_t> b;
        put32(b, v);
        write(b);
    }
    // A length, then as many bytes.
    void copySection() {
        const uint32_t length = read32();
        write32(length);
        write(read(length));
    }
    void copyRest() {
        std::vector<uint8_t> buffer(size_t(1) << 20);
        // fread returns zero both at the end and on an error; ferror below tells them apart.
        while (size_t got = std::fread(buffer.data(), 1, buffer.size(), in_.get()))
            if (std::fwrite(buffer.data(), 1, got, out_.get()) != got)
                fail(to_, std::strerror(errno));
        if (std::ferror(in_.get()))
            fail(from_, "cannot be read");
    }
    void close() {
        // Buffered bytes may be written out only now, so a full disk can first show here.
        // Releasing the pointer keeps the deleter from closing the file a second time.
        if (std::fclose(out_.release()) != 0)
            fail(to_, std::strerror(errno));
    }

    static uint32_t load32(const uint8_t* p) {
        // Most significant byte first: 00 00 01 02 gives 258. Each byte is widened before its
        // shift, since a promoted int could not hold a first byte of 128 or more.
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    }
    [[noreturn]] static void fail(const std::string& path, const std::string& reason) {
        throw psd::WriteError("cannot add tagged blocks: '" + path + "' " + reason);
    }

    const std::string& from() const { return from_; }

private:
    std::string from_, to_;
    File in_, out_;
};

void appendBlock(std::vector<uint8_t>& out, const TaggedBlock& block) {
    // Rounded up to a multiple of four: 5 bytes take 8, 8 stay 8, none stay 0. The padded size is
    // also the stored length, so a reader skipping by it lands on the next block.
    const size_t padded = (block.data.size() + 3) / 4 * 4;
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    out.insert(out.end(), block.key.begin(), block.key.end());
    Copier::put32(out, uint32_t(padded));
    out.insert(out.end(), block.data.begin(), block.data.end());
    out.resize(out.size() + padded - block.data.size(), 0);
}

// One layer record with the blocks appended to its extra data; the count of
// bytes it grew by is added to `grown`.
std::vector<uint8_t> recordWith(Copier& in, const std::vector<TaggedBlock>& blocks,
                                uint64_t& grown) {
    std::vector<uint8_t> record = in.read(18);  // bounds, channel count
    const uint16_t channels = uint16_t(record[16] << 8 | record[17]);
    // Six bytes for each channel, then twelve that begin with the signature: with 3 channels, 30
    // bytes are read and the signature lies at offset 36 of the record.
    const std::vector<uint8_t> fixed = in.read(size_t(channels) * 6 + 12);
    record.insert(record.end(), fixed.begin(), fixed.end());
    if (std::memcmp(record.data() + 18 + size_t(channels) * 6, "8BIM", 4) != 0)
        Copier::fail(in.from(), "has a layer record without its signature");
    std::vector<uint8_t> extra = in.read(in.read32());
    const size_t before = extra.size();
    for (const TaggedBlock& block : blocks) {
        if (block.key.size() != 4)
            Copier::fail(in.from(), "is given a block key '" + block.key + "'");
        appendBlock(extra, block);
    }
    grown += extra.size() - before;
    // The old length was read but not put into the record, so the new one takes its place here.
    Copier::put32(record, uint32_t(extra.size()));
    record.insert(record.end(), extra.begin(), extra.end());
    return record;
}

}  // namespace

void addTaggedBlocks(const std::string& from, const std::string& to,
                     const std::vector<std::vector<TaggedBlock>>& blocks) {
    const std::string partial = to + ".partial";
    try {
        Copier copy(from, partial);
        const std::vector<uint8_t> header = copy.read(26);
        // Version 1 only: version 2 of the format has eight-byte lengths where 32-bit ones are
        // read below.
        if (std::memcmp(header.data(), "8BPS\0\1", 6) != 0)
            Copier::fail(from, "is not a PSD");
        copy.write(header);
        copy.copySection();  // colour mode data
        copy.copySection();  // image resources
        const uint32_t section = copy.read32();
        const uint32_t info = copy.read32();
        // With a zero length not even a count follows, so `blocks` must then be empty.
        const uint16_t storedCount = info ? copy.read16() : 0;
        // A negative count says the first alpha channel is the merged image's transparency.
        const size_t count = size_t(std::abs(int16_t(storedCount)));
        if (count != blocks.size())
            Copier::fail(from, "has " + std::to_string(count) + " layer records, " +
                                   std::to_string(blocks.size()) + " expected");
        uint64_t grown = 0;
        std::vector<std::vector<uint8_t>> records;
        for (size_t i = 0; i < count; ++i)
            records.push_back(recordWith(copy, blocks[i], grown));
        // Summed in 64 bits so that an overflow shows. The section encloses the layer info, so one
        // test covers both lengths.
        if (uint64_t(section) + grown > UINT32_MAX)
            Copier::fail(from, "grows past what a PSD's lengths hold");
        copy.write32(uint32_t(section + grown));
        copy.write32(uint32_t(info + grown));
        if (info)
            copy.write({uint8_t(storedCount >> 8), uint8_t(storedCount)});
        for (const std::vector<uint8_t>& record : records)
            copy.write(record);
        copy.copyRest();  // channel data, global mask, merged image
        copy.close();
    } catch (...) {
        // Unwinding has already destroyed the Copier, so the file is closed before it is removed.
        std::remove(partial.c_str());
        throw;
    }
    if (std::rename(partial.c_str(), to.c_str()) != 0) {
        // Saved first, since the removal may change errno.
        const int error = errno;
        std::remove(partial.c_str());
        Copier::fail(to, std::strerror(error));
    }
}

}  // namespace bench
