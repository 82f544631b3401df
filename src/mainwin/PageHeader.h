// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace quarvel {

// The band at the top of every page of the main window: the page's title in large bold
// letters with a black shadow, and the page's picture at the right.
class PageHeader final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title WRITE SetTitle)
    Q_PROPERTY(QString picture READ Picture WRITE SetPicture)
public:
    explicit PageHeader(QWidget* parent = nullptr);

    QString Title() const { return m_title; }
    void SetTitle(const QString& title);
    // A resource or file name of the 48 by 48 picture, drawn larger in a header made taller.
    QString Picture() const { return m_pictureName; }
    void SetPicture(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_pictureName;
    // Decoded at the first paint: most pages are never looked at in a run.
    std::optional<QPixmap> m_picture;
    // The picture as large as the header draws it.
    QPixmap m_scaledPicture;
};

} // namespace quarvel
