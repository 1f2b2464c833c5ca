#pragma once

// Numeric command ids. Menus, toolbar buttons and accelerators carry them, and
// the frame's routing table sends each to its handler (view, document, frame,
// application, in that order). The values are stored in toolbar layouts and
// must never change; new ids are added at the bottom.
enum CommandId : int
{
    // Framework commands.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PAGE_SETUP = 57605,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,

    // View: zoom.
    ID_ZOOM_IN = 32774,
    ID_ZOOM_OUT = 32776,
    ID_ZOOM_IN_EQUALS = 32777,
    ID_ZOOM_IN_PLUS = 32778,
    ID_ZOOM_OUT_MINUS = 32779,

    // View: tools.
    ID_TOOL_ZOOM = 32783,
    ID_TOOL_MOVE = 32785,
    ID_TOOL_CROP = 32790,
    ID_TOOL_ERASE = 32791,
    ID_TOOL_CALIBRATE = 32820,

    // Capture.
    ID_CAPTURE_CONFIG = 32787,
    ID_CAPTURE = 32788,
    ID_CAPTURE_STOP = 32811,
    ID_AUTO_MOVE = 32822,

    // Map files.
    ID_FILE_SAVE_PNG = 32789,
    ID_FILE_SAVE_JPEG = 32810,

    // Map.
    ID_MAP_SCALE_RESOLUTION = 32819,

    // Posted by the worker when the display bitmap had to be reduced.
    ID_REDUCED_DISPLAY = 32792,

    // Help.
    ID_HELP_START = 32816,
    ID_HELP_TOOLS = 32817,
    ID_HELP_PRINCIPLE = 32818,
    ID_HELP_RESET_MESSAGES = 32828,

    // View: the zoom that shows the whole map, and 100 %.
    ID_VIEW_ZOOM_FIT = 32829,
    ID_VIEW_ZOOM_ACTUAL = 32830,

    // Print kit and georeferencing.
    ID_FILE_EXPORT_PRINT_KIT = 32831,
    ID_MAP_GEOREFERENCE = 32832,
    ID_FILE_SAVE_GEOTIFF = 32833,

    // Capture: what became of each capture.
    ID_CAPTURE_LIST = 32834,

    // Edition.
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
};
