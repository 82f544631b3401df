// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in the program's windows: the buttons of a question box and the labels of a
// file dialog are Russian once the translation is in, whatever the locale (the tests run under
// C.UTF-8), where Qt alone speaks English.
#include "core/QtTranslation.h"
#include "platform/linux/QtDialogs.h"

#include "PrintTo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The texts of the buttons of the question box `dialogs` opens, read while it waits for the
// user; then it is answered No.
QStringList QuestionButtons(QtDialogs& dialogs)
{
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(dialogs.Message(nullptr, QStringLiteral("Удалить"),
                              QStringLiteral("Удалить будильник \"Обед\" ?"),
                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo),
              Dialogs::Answer::No);
    texts.sort();
    return texts;
}

QString FileNameLabel()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    return label != nullptr ? label->text() : QString();
}

} // namespace

TEST(QtTranslationTest, QtsOwnTextsAreRussianWhateverTheLocale)
{
    QtDialogs dialogs;
    ASSERT_NE(QLocale::system().language(), QLocale::Russian);
    EXPECT_EQ(QuestionButtons(dialogs),
              (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
    EXPECT_EQ(FileNameLabel(), QStringLiteral("File &name:"));

    ASSERT_TRUE(InstallQtTranslation(*qApp))
        << "no qtbase_ru.qm: Debian's qt6-translations-l10n is missing";
    EXPECT_EQ(QuestionButtons(dialogs),
              (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет")}));
    EXPECT_EQ(FileNameLabel(), QStringLiteral("&Имя файла:"));
}
