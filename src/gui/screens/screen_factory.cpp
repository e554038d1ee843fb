/*
 * Each function allocates a new screen on the heap, hands it the context and passes no parent, so
 * whoever receives the pointer must give the widget an owner. The screen keeps a reference to the
 * context, which therefore has to outlive it. The concrete screen headers are needed only here: a
 * caller opens a destination, as the settings screen does for the spreadsheet import, without
 * knowing its class.
 */
#include "screens/screen_factory.h"

#include "screens/data_management_screen.h"
#include "screens/import_spreadsheet_screen.h"
#include "screens/manage_member_families_screen.h"
#include "screens/manage_members_screen.h"
#include "screens/manage_regions_screen.h"
#include "screens/manage_relationships_screen.h"
#include "screens/print_directory_screen.h"
#include "screens/settings_screen.h"

// One function per destination.

Screen* ScreenFactory::dataManagement(ScreenContext& context)
{
    return new DataManagementScreen(context);
}

Screen* ScreenFactory::regions(ScreenContext& context)
{
    return new ManageRegionsScreen(context);
}

Screen* ScreenFactory::relationships(ScreenContext& context)
{
    return new ManageRelationshipsScreen(context);
}

Screen* ScreenFactory::members(ScreenContext& context)
{
    return new ManageMembersScreen(context);
}

Screen* ScreenFactory::memberFamilies(ScreenContext& context)
{
    return new ManageMemberFamiliesScreen(context);
}

Screen* ScreenFactory::printDirectory(ScreenContext& context)
{
    return new PrintDirectoryScreen(context);
}

Screen* ScreenFactory::utilitySettings(ScreenContext& context)
{
    return new UtilitySettingsScreen(context);
}

Screen* ScreenFactory::importSpreadsheet(ScreenContext& context)
{
    return new ImportSpreadsheetScreen(context);
}
