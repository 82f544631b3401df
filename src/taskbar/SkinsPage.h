#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;

namespace quarvel {

class Dialogs;
class TShape;
class TgradientPanel;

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

    TgradientPanel* gradientPanel4;
    QCheckBox* chbTrayClock;
    QListWidget* lvSkins;
    QMenu* pmRefresh;
    QAction* Refresh1;
    QCheckBox* chbGradient;
    QLabel* lbBack1;
    TShape* shColor1;
    QLabel* lbBack2;
    TShape* shColor2;
    QLabel* lbGradation;
    QRadioButton* rbHoriz;
    QRadioButton* rbVertical;
    QCheckBox* chbBorders;
    QRadioButton* rbLowered;
    QRadioButton* rbRaised;
    QCheckBox* chbTrans;
    QCheckBox* chbLClock;
    QLabel* lbMoreSkins;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectControls();
    void ChooseSelectedSkin();
    void ChooseColor(TShape* box);
    void OptionClicked();
    void WriteKeys(const std::initializer_list<std::pair<QString, QString>>& keys);
    // The boxes' colours as the settings file keeps them: 0x00BBGGRR.
    void SetBoxColors(int color1, int color2);
    static int BoxColor(const TShape* box);

    Dialogs* m_dialogs = nullptr;
    QString m_settingsPath;
    QString m_skinsFolder;
    QString m_currentSkin;
};

template <class Values> void SkinsPage::LoadSkinKeys(const Values& v)
{
    chbTrayClock->setChecked(v.TrayClock);
    chbLClock->setChecked(v.LClockStyle);
    chbTrans->setChecked(v.TransparentClock);
    chbGradient->setChecked(v.GradientClock);
    rbHoriz->setChecked(v.GradientHoriz);
    rbVertical->setChecked(!v.GradientHoriz);
    chbBorders->setChecked(v.BorderClock);
    rbLowered->setChecked(v.LowBorder);
    rbRaised->setChecked(!v.LowBorder);
    SetBoxColors(v.Color1, v.Color2);
    SetCurrentSkin(v.SkinName);
    SelectSkin(v.SkinName);
    UpdateSkinOptionStates();
}

template <class Values> void SkinsPage::StoreSkinKeys(Values& v) const
{
    v.TrayClock = chbTrayClock->isChecked();
    v.LClockStyle = chbLClock->isChecked();
    v.TransparentClock = chbTrans->isChecked();
    v.GradientClock = chbGradient->isChecked();
    v.GradientHoriz = rbHoriz->isChecked();
    v.BorderClock = chbBorders->isChecked();
    v.LowBorder = rbLowered->isChecked();
    v.Color1 = BoxColor(shColor1);
    v.Color2 = BoxColor(shColor2);
    v.SkinName = m_currentSkin;
}

} // namespace quarvel
