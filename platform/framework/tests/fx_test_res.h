// Resource ids of the class library's test programs.
#pragma once

#define IDD_TEST 100
#define IDD_HIDDEN 101
#define IDD_PAGE 102

#define IDC_END 1001
#define IDC_OWNERLIST 1002
#define IDC_PANEL 1003
#define IDC_EDIT 1004
#define IDC_LABEL 1005

#define IDS_HELLO 200
#define IDS_SECOND 201

#define IDB_RED 300
