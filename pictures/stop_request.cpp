#include "pictures/stop_request.h"

#include <utility>

void StopRequest::check() const {
    if (requested())
        throw Stopped();
}

namespace {

class CheckedRows final : public PictureRows {
public:
    CheckedRows(std::unique_ptr<PictureRows> rows, const StopRequest& stop)
        : rows_(std::move(rows)), stop_(stop) {}

    int width() const override { return rows_->width(); }
    int height() const override { return rows_->height(); }
    int rowsLeft() const override { return rows_->rowsLeft(); }
    void read(int count, std::uint8_t* out, std::size_t stride) override {
        stop_.check();
        rows_->read(count, out, stride);
    }

private:
    std::unique_ptr<PictureRows> rows_;
    const StopRequest& stop_;
};

}  // namespace

std::unique_ptr<PictureRows> StoppableRows(std::unique_ptr<PictureRows> rows,
                                           const StopRequest& stop) {
    return std::make_unique<CheckedRows>(std::move(rows), stop);
}
