// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/XiButton.h"

namespace quarvel {

// A button of the main window's menu strip: its picture above its caption, flat on the strip,
// raised while the mouse is over it. The button of the page in front is highlighted: white
// bold caption, raised edges. Which page is in front is read back from the bold font.
class MenuButton final : public XiButton
{
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);

    void SetHighlighted(bool highlighted);
    bool IsHighlighted() const { return font().bold(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quarvel
