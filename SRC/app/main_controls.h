#pragma once
// Numbers of the controls of the main dialog (template 103).
// The sides of a share listing, kSourceSide and kDestSide, come with the listing itself.
#include "app/app_layer.h"
#include "net/share_listing.h"

namespace velunor {

enum MainControl : int {
    IDC_EXECUTE = 1,
    IDC_SRC_SERVER_ICON = 1000,
    IDC_SRC_HOST = 1001,
    IDC_SRC_SHARE_ICON = 1002,
    IDC_SRC_USERS_ICON = 1003,
    IDC_SRC_SHARES = 1004,
    IDC_SRC_USER = 1005,
    IDC_SRC_KEY_ICON = 1006,
    IDC_SRC_PASSWORD = 1007,
    IDC_SRC_LIST_BUTTON = 1008,
    IDC_DEST_SERVER_ICON = 1009,
    IDC_DEST_HOST = 1011,
    IDC_DEST_LIST_BUTTON = 1012,
    IDC_DEST_SHARE_ICON = 1013,
    IDC_DEST_SHARE = 1014,
    IDC_DEST_USERS_ICON = 1015,
    IDC_DEST_USER = 1016,
    IDC_DEST_KEY_ICON = 1017,
    IDC_DEST_PASSWORD = 1018,
    IDC_PER_SHARE_FOLDER = 1019,
    IDC_COPY_ACL = 1020,
    IDC_DEST_LOCAL = 1021,
    IDC_DEST_REMOTE = 1022,
    IDC_DEST_FOLDER = 1023,
    IDC_DEST_BROWSE = 1024,
    IDC_LOG_BROWSE = 1025,
    IDC_SELECT_ALL = 1026,
    IDC_FORCE_FULL_COPY = 1027,
    IDC_DESELECT_ALL = 1028,
    IDC_LOG_OPEN = 1029,
    IDC_REPEAT = 1030,
    IDC_LOG_FOLDER = 1041,
    IDC_SCHEDULE_DATE = 1042,
    IDC_SCHEDULE_TIME = 1043,
    IDC_SRC_DISCOVERY_BUSY = 1044,
    IDC_DEST_DISCOVERY_BUSY = 1045,
    IDC_SRC_LISTING_BUSY = 1046,
    IDC_DEST_LISTING_BUSY = 1047,
    IDC_SCHEDULE = 1053,
    IDC_RECORD_COPIED = 1054,
    IDC_SOURCE_SMB1 = 1060,
    IDC_PREVIEW = 1061,
    IDC_COPY_AS_COMMAND = 1062,
};

}  // namespace velunor
