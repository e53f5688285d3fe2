#pragma once

#include <QString>

#include <functional>

// How the labelled steps of a routine are run, so one routine serves a
// trapping handler, a caller that lets failures through, and one without a
// window that only wants to hear of them.
class LabelledSteps {
public:
    virtual ~LabelledSteps() = default;
    virtual void step(int label, const std::function<void()>& body) = 0;
    virtual bool test(int label, const std::function<bool()>& condition) = 0;
};

// Steps run as they are: the first failure leaves the routine.
class BareSteps final : public LabelledSteps {
public:
    void step(int, const std::function<void()>& body) override { body(); }
    bool test(int, const std::function<bool()>& condition) override { return condition(); }
};

// Steps that go on as a trapping handler's do, telling `failed` why instead
// of showing a box: a failed step is skipped and a failed test holds.
class ReportingSteps final : public LabelledSteps {
public:
    explicit ReportingSteps(std::function<void(const QString& reason)> failed)
        : failed_(std::move(failed)) {}
    void step(int, const std::function<void()>& body) override;
    bool test(int, const std::function<bool()>& condition) override;

private:
    std::function<void(const QString&)> failed_;
};
