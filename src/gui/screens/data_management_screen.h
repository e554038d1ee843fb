#pragma once

#include "screens/screen.h"

class Notice;

/// The menu of the four maintenance screens, with the Sample banner in Sample mode.
class DataManagementScreen : public Screen
{
    Q_OBJECT
public:
    explicit DataManagementScreen(ScreenContext& context);

private:
    void showMode();

    Notice* m_banner = nullptr;
};
