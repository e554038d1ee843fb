#pragma once

#include "screens/screen.h"
#include "state/db_mode_notifier.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;
class QFrame;
class ToggleSwitch;
class ModeCard;

/// The first screen: the organisation, the database mode with the switch that changes it, and the
/// cards to data management, the printed directory and the utilities and settings.
class HomeScreen : public Screen
{
    Q_OBJECT
public:
    explicit HomeScreen(ScreenContext& context);

    /// Asks whether to switch to `target`; true only when the person pressed "Switch".
    QCoro::Task<bool> confirmSwitch(DbMode target);

private:
    void buildHeader(QWidget* page, QVBoxLayout* column);
    void buildNavCards(QWidget* page, QVBoxLayout* column);
    void showSettings();
    void showMode();
    QCoro::Task<void> switchMode(bool on);

    QLabel* m_orgName = nullptr;
    ModeCard* m_modeCard = nullptr;
    ToggleSwitch* m_switch = nullptr;
    bool m_switching = false;
};
