/*
 * Checks how prompts written with bare carriage returns reach the screen, first through
 * WithLineBreaks alone and then through real modal boxes.
 */
#include "platform/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

TEST(QtDialogs, LoneCarriageReturnsBecomeLineBreaks) {
    // A carriage return changes only if no line feed follows. In CR CR LF the first becomes a line
    // feed and the second stays with its pair.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Enter file extension to load:\r\r(* for all files)",
         "Enter file extension to load:\n\n(* for all files)"},
        {"kept\r\nas it is", "kept\r\nas it is"},
        {"ends in one\r", "ends in one\n"},
        {"\r\r\n", "\n\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithLineBreaks(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown));
    }
}

// The boxes a user sees show the prompt with its line breaks.
TEST(QtDialogs, BoxesShowPromptsWithLineBreaks) {
    QtDialogs dialogs;
    QString inputLabel, messageText;
    // Queued before the box opens, because inputBox blocks; the timer fires inside the modal event
    // loop and closes the box.
    QTimer::singleShot(0, [&] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(input, nullptr);
        inputLabel = input->labelText();
        input->reject();
    });
    // Cancelling gives an empty string, not the offered default.
    EXPECT_EQ(dialogs.inputBox(nullptr, "first\r\rsecond", "Title", "psd"), QString());
    EXPECT_EQ(inputLabel, QStringLiteral("first\n\nsecond"));

    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        messageText = box->text();
        box->accept();
    });
    dialogs.messageBox(nullptr, "one\rtwo", "Title", DialogButtons::Ok, DialogIcon::None);
    EXPECT_EQ(messageText, QStringLiteral("one\ntwo"));
}
