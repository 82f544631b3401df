// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace Ui {
class SkinsPage;
}

namespace quarvel {

class Dialogs;
class Shape;

// The skins page: the list of the desktop clock's skins (one folder each, at any depth below
// the skins folder), the clock's on/off box and the options of its background and border. The
// main window embeds it in `pnSkins` under the page header, loads the skin keys into it and
// reads them back when it saves.
class SkinsPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kCaptionPrefix = "      Часы в трее > Выбранный скин: ";

    explicit SkinsPage(QWidget* parent = nullptr);
    ~SkinsPage() override;

    // Where colours are asked for; set before the first colour box click.
    void SetDialogs(Dialogs& dialogs) { m_dialogs = &dialogs; }
    // Quarvel.ini: the skin choice and the random skin write their keys there themselves.
    void SetSettingsPath(const QString& path) { m_settingsPath = path; }

    // Fills the list with the bare names of every folder below `folder`, at any depth; a missing
    // folder gives an empty list. Nothing is selected afterwards.
    void ScanSkins(const QString& folder);
    // Selects the last item named exactly `name`; nothing when none is.
    void SelectSkin(const QString& name);
    // Writes a random skin of the list (no transparency, with border) and refreshes the clock;
    // the list's selection and the caption stay.
    void PickRandomSkin();
    // Enables the controls that the clock switch, the transparency and the border leave
    // meaningful.
    void UpdateSkinOptionStates();
    // The skin in use, as the caption bar names it.
    void SetCurrentSkin(const QString& name);
    QString CurrentSkin() const { return m_currentSkin; }
    // The clock switch `chbTrayClock`; setting it signals TrayClockToggled on a change.
    bool TrayClockOn() const;
    void SetTrayClockOn(bool on);
    // The box `chbTrans`, as the clock's own menu sets it.
    void SetTransparentClock(bool on);

    // The skin keys of a settings record, into the controls and back (the record type is the
    // main window's; only these fields are touched).
    template <class Values> void LoadSkinKeys(const Values& v);
    template <class Values> void StoreSkinKeys(Values& v) const;

    // An option of the page changed: the main window saves and refreshes the clock.
    std::function<void()> OnOptionChanged;
    // A skin was written to Quarvel.ini: the main window refreshes the clock.
    std::function<void()> OnSkinWritten;
    // The clock switch (the box or its caption bar) changed to the box's state.
    std::function<void()> OnTrayClockClicked;
    // The "Скачать скины" link.
    std::function<void()> OnMoreSkins;

signals:
    // The clock switch changed, by a click or by the program.
    void TrayClockToggled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The skin keys as the controls show them.
    struct SkinOptions
    {
        bool trayClock;
        bool lClockStyle;
        bool transparent;
        bool gradient;
        bool gradientHoriz;
        bool border;
        bool lowBorder;
        int color1;
        int color2;
        QString skinName;
    };

    void StyleControls();
    void ConnectControls();
    SkinOptions Options() const;
    void SetOptions(const SkinOptions& options);
    void ChooseSelectedSkin();
    void ChooseColor(Shape* box);
    void OptionClicked();
    void WriteKeys(const std::initializer_list<std::pair<QString, QString>>& keys);
    // The boxes' colours as the settings file keeps them: 0x00BBGGRR.
    void SetBoxColors(int color1, int color2);
    static int BoxColor(const Shape* box);

    std::unique_ptr<Ui::SkinsPage> ui;
    QMenu* m_pmRefresh = nullptr;
    Dialogs* m_dialogs = nullptr;
    QString m_settingsPath;
    QString m_skinsFolder;
    QString m_currentSkin;
};

template <class Values> void SkinsPage::LoadSkinKeys(const Values& v)
{
    SetOptions({v.TrayClock, v.LClockStyle, v.TransparentClock, v.GradientClock, v.GradientHoriz,
                v.BorderClock, v.LowBorder, v.Color1, v.Color2, v.SkinName});
}

template <class Values> void SkinsPage::StoreSkinKeys(Values& v) const
{
    const SkinOptions o = Options();
    v.TrayClock = o.trayClock;
    v.LClockStyle = o.lClockStyle;
    v.TransparentClock = o.transparent;
    v.GradientClock = o.gradient;
    v.GradientHoriz = o.gradientHoriz;
    v.BorderClock = o.border;
    v.LowBorder = o.lowBorder;
    v.Color1 = o.color1;
    v.Color2 = o.color2;
    v.SkinName = o.skinName;
}

} // namespace quarvel
