/*
 * Declares the functions that create the front-end screens, all returning an IInterface pointer,
 * so that the registering code needs none of the screen class headers. The forward declaration is
 * enough, because a pointer return type does not need the full class.
 */
#pragma once
// Registry factories of the front-end screens (rows of game/RegisterInterfaces.cpp).
class IInterface;

IInterface* CreateStartScreen();
IInterface* CreateAutorsScreen();
IInterface* CreateDialogScreen();
IInterface* CreateGameMenuScreen();
IInterface* CreateHTMLScreen();
IInterface* CreateFinishScreenSingle();
IInterface* CreateFinishScreenBackground();
IInterface* CreateFinishScreenNet();
IInterface* CreateShowReplayScreen();
IInterface* CreateSelectModScreen();
IInterface* CreateRoadSelectScreenChamp();
IInterface* CreateGliderSelectScreen();
IInterface* CreateNewPlayerScreen();
IInterface* CreatePlayerSelectScreen();
IInterface* CreateRoadSelectScreenQuick();
IInterface* CreateOptionScreen();
IInterface* CreateRecordScreen();
IInterface* CreateNetScreen();
IInterface* CreateNetPlayerListScreen();
IInterface* CreateRoadSelectScreenNet();
IInterface* CreateGliderSelectScreenNet();
