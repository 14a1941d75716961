/*
 * Gives names to the numbers that tie the main window's code to its dialog template, icons,
 * strings and stage table. The window uses the control ids to bind handlers, exchange data and
 * enable controls, so a number changed here has to change in the template too.
 */
#pragma once
// Control ids of the main window (template 102), its stages and the indexes
// of the shared image list (ui/views/ImageIndex.h).

#include "ui/views/ImageIndex.h"

inline constexpr int IDD_TARVIK_DIALOG = 102;

inline constexpr int IDC_INFO_LIST = 1000;
inline constexpr int IDC_NEW_SNAPSHOT = 1001;     // "*"
inline constexpr int IDC_SOURCE_PATH = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;    // "..." of the source
inline constexpr int IDC_OPEN_SNAPSHOT = 1004;    // "..." of the snapshot
inline constexpr int IDC_COMPARE = 1005;          // "Сравнить"
inline constexpr int IDC_CHECKSUMS = 1007;
inline constexpr int IDC_CHANGES_LIST = 1008;
inline constexpr int IDC_SAVE = 1010;             // "Сохранить"
inline constexpr int IDC_SNAPSHOT_PATH = 1012;
inline constexpr int IDC_SNAPSHOT_OBJECTS = 1013;
inline constexpr int IDC_SOURCE_OBJECTS = 1014;
inline constexpr int IDC_PROGRESS = 1015;
inline constexpr int IDC_PAUSE = 1016;
inline constexpr int IDC_STOP = 1017;
inline constexpr int IDC_SOURCE_TREE = 1019;
inline constexpr int IDC_TREE = 1020;             // "Tree", never shown
inline constexpr int IDC_SNAPSHOT_TREE = 1021;
inline constexpr int IDC_VIEW_INFO = 1024;        // the view group starts here
inline constexpr int IDC_VIEW_SNAPSHOT = 1025;
inline constexpr int IDC_VIEW_SOURCE = 1026;
inline constexpr int IDC_VIEW_CHANGES = 1027;

// Icons of the program's resources.
inline constexpr int IDR_MAINFRAME = 131;
// Resource numbers, not positions in the shared image list: IDI_INFO is 136 but stands third in
// kImageIcons. The pause and stop icons go straight onto their buttons.
inline constexpr int IDI_COPY = 133;
inline constexpr int IDI_DELETE = 134;
inline constexpr int IDI_FOLDER = 135;
inline constexpr int IDI_INFO = 136;
inline constexpr int IDI_FILE = 137;
inline constexpr int IDI_STOP = 138;
inline constexpr int IDI_PAUSE = 139;
inline constexpr int IDI_CONTINUE = 140;
inline constexpr int IDI_WARNING = 142;
inline constexpr int IDI_ERROR = 143;

inline constexpr int IDS_ABOUTBOX = 101;
// The low four bits must stay zero, because OnSysCommand masks them off before comparing.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Each value is a row index in kStages. Even stages start a piece of work and the odd one after it
// ends it, as 4 and 5 do for a scan.
inline constexpr int STAGE_NEW_SNAPSHOT = 0;
inline constexpr int STAGE_SNAPSHOT_CREATED = 1;
inline constexpr int STAGE_OPENING_FILE = 2;
inline constexpr int STAGE_FILE_OPENED = 3;
inline constexpr int STAGE_SCANNING = 4;
inline constexpr int STAGE_SCAN_DONE = 5;
inline constexpr int STAGE_COMPARING = 6;
inline constexpr int STAGE_COMPARE_DONE = 7;
