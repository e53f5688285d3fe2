/*
 * Keeps creators by ProgID and runs the matching one for each application asked for, turning a
 * missing object into a numbered error.
 */
#include "export/window/photoshop_automation.h"

#include "platform/app_error.h"

namespace automation {

void ThrowObjectNotSet() {
    throw AppError(ErrorNumber::ObjectNotSet,
                   QStringLiteral("Object variable or With block variable not set"));
}

void Factory::registerClass(const QString& progId, Creator creator) {
    // Registering a ProgID again replaces its earlier creator.
    creators_[progId] = std::move(creator);
}

std::shared_ptr<Application> Factory::createObject(const QString& progId,
                                                   PictureClipboard& clipboard) const {
    const auto found = creators_.find(progId);
    std::shared_ptr<Application> app;
    // Calling an empty std::function would throw std::bad_function_call, so an empty creator
    // counts as unregistered.
    if (found != creators_.end() && found->second)
        app = found->second(clipboard);
    if (!app)
        throw AppError(ErrorNumber::CannotCreateObject,
                       QStringLiteral("ActiveX component can't create object"));
    return app;
}

}  // namespace automation
