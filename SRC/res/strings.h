#pragma once
// The string table: every user-visible text of the system, keyed by its number.
#include <string>

namespace velunor {

enum StringId : int {
    IDS_APP_TITLE = 10000,          // message box title
    IDS_ABOUT_MENU = 10001,         // system menu item
    IDS_BROWSE_DEST = 10002,        // folder browser title, destination
    IDS_BROWSE_LOG = 10003,         // folder browser title, log folder
    IDS_TIME_FORMAT = 10004,        // strftime pattern of start/end times
    IDS_COPY_COMPLETE = 10005,
    IDS_CONFIRM_CANCEL = 10006,
    IDS_DEST_NOT_EMPTY = 10007,
    IDS_SUMMARY_LOG = 10008,        // label of the summary log's path in the outcome
    IDS_OPEN_RESULT_LOG = 10009,    // button of the outcome that opens the result log
    IDS_PASS_COUNT = 10010,         // label of the number of passes in the outcome
    IDS_PASS_NUMBER = 10011,        // "%1": the pass shown in the copy dialog
    IDS_RATE_FORMAT = 10012,        // "%1": an amount of data per second
    IDS_BYTE_UNITS = 10013,         // the units of amounts of data, separated by spaces
    IDS_SOURCE_SMB1 = 10014,        // check box: the source host may speak only SMB1
    IDS_COPY_STOPPED = 10015,       // the passes ended with a stop
    IDS_COPY_FAILED = 10016,        // the last pass ended with failures
    IDS_REPEAT_SAME_FAILURES = 10017,  // why the repetition ended: the same items failed again
    IDS_REPEAT_PASS_LIMIT = 10018,  // "%1": the pass limit that ended the repetition
    IDS_TOTAL_FILES_COPIED = 10019, // label: files copied over all passes
    IDS_TOTAL_BYTES_COPIED = 10020, // label: data copied over all passes
    IDS_FILES_IN_FLIGHT = 10021,    // "%1": files being copied at once, in the copy dialog
    IDS_ASK_OWNER_REFUSED = 10022,  // "%1": the destination account that may not set owners
    IDS_PREVIEW = 10023,            // check box: run one pass that writes nothing at the destination
    IDS_PREVIEW_COMPLETE = 10024,   // the sentence of the outcome of such a pass
    IDS_MIRROR = 10025,             // check box: remove from the destination what the source no longer has
    IDS_FOLDER_TIMES = 10026,       // check box: folders get the source folders' times
    IDS_EXCLUDE_LABEL = 10027,      // label of the box of names left out
    IDS_EXCLUDE_NAS_DEFAULTS = 10028,  // button: fills in the NAS system names
    IDS_COPY_AS_COMMAND = 10080,    // button: the job's velunor-cli command to the clipboard
    // "%1": a pattern of the names left out that cannot be used, and why.
    IDS_ERR_PATTERN_UNCLOSED_CLASS = 10081,
    IDS_ERR_PATTERN_BAD_PATH_PART = 10082,
    IDS_ERR_PATTERN_EMPTY = 10083,
    IDS_BANDWIDTH_LABEL = 10090,    // label of the box of the bandwidth limit
    IDS_BAD_BANDWIDTH_LIMIT = 10091,  // the box holds no rate the copies can keep to
    // Why an item failed, in its line of the error list.
    IDS_REASON_ACCESS_DENIED = 10030,
    IDS_REASON_INVALID_NAME = 10031,
    IDS_REASON_PATH_TOO_LONG = 10032,
    IDS_REASON_DISK_FULL = 10033,
    IDS_REASON_CHANGED = 10034,
    IDS_REASON_CASE_TWIN = 10035,
    IDS_REASON_FOLDER_LOOP = 10036,
    IDS_REASON_STALLED = 10037,
    IDS_REASON_OWNER_REFUSED = 10038,
    IDS_REASON_NOT_FOUND = 10039,
    IDS_REASON_ENCRYPTED = 10040,
    IDS_REASON_SOURCE_LINK = 10041,
    IDS_REASON_DEST_LINK = 10042,
    IDS_REASON_SHARE_REFUSED = 10043,
    IDS_REASON_CONTENTS_FAILED = 10044,
    IDS_REASON_NETWORK = 10045,
    IDS_REASON_OTHER = 10046,       // "%1": the platform code
    IDS_ERROR_LIST = 10047,         // label of the error list's path in the outcome
    IDS_SHOW_ERRORS = 10048,        // button of the outcome that lists the failed items
    IDS_COPY_ERRORS = 10049,        // button of the failed items' list that copies it
    IDS_REASON_CONNECTION_LOST = 10050,
    IDS_REASON_IN_USE = 10051,          // a sharing violation
    IDS_REASON_EXISTS = 10052,
    IDS_REASON_PASSWORD = 10053,
    IDS_REASON_LOGON = 10054,
    IDS_REASON_CREDENTIAL_CONFLICT = 10055,
    IDS_REASON_ABORTED = 10056,
    IDS_REASON_SERVER_NOT_FOUND = 10057,
    IDS_REASON_NO_CONNECTION = 10058,
    IDS_REASON_SMB1_ONLY = 10059,
    IDS_REASON_LISTING_ENDED = 10069,   // a listing that ended early
    IDS_REASON_UNKNOWN = 10070,         // a failure the platform names no cause for
    IDS_REASON_EMPTY_SOURCE = 10071,    // a share root that lists nothing while its destination holds files
    IDS_REASON_REMOVAL_LIMIT = 10072,   // "%1": --max-delete reached
    IDS_REASON_NOT_EMPTY = 10073,       // a folder that still holds something
    IDS_ASK_MIRROR = 10029,             // 実行 with mirror ticked: the one question before anything runs
    IDS_CALCULATING = 10060,        // totals or time left not known yet, in the copy dialog
    IDS_TOTALS_FORMAT = 10061,      // "%1 / %2": files and data the sources hold
    IDS_BYTES_COPIED = 10062,       // label: data the last pass copied, in the outcome
    IDS_STOP_CAME_LATE = 10064,     // the outcome: 中止 was pressed as the pass was ending
    IDS_BYTES_TO_COPY = 10065,      // label: data a preview found to copy, in the outcome
    IDS_LAST_PASS_HEADING = 10066,  // "%1": the last pass's number, above its lines in the outcome
    IDS_BYTES_AGAINST_TOTAL = 10067,  // "%1 (処理済み %2 / %3)": data copied, dealt with, in all
    IDS_DAYS_AND_TIME = 10068,      // "%1 日 %2": days and a clock time, in the schedule wait
    IDS_SKIPPED_SHARE = 10063,      // label: a share skipped at the access check, in the outcome
    IDS_ERR_HOST_UNREACHABLE = 10101,
    IDS_ERR_SHARE_LIST = 10102,
    IDS_ERR_INVALID_HOST = 10103,
    IDS_ERR_NO_SHARES = 10104,
    IDS_ERR_LOG_NOT_WRITABLE = 10105,
    IDS_ERR_SAME_HOST = 10106,
    IDS_ERR_NO_OPENER = 10107,
    IDS_ERR_SMB1_ONLY = 10110,      // the source speaks only SMB1 and SMB1 was not allowed
    IDS_ERR_ACCOUNT_REFUSED = 10111,  // %1: the account the host refused
    IDS_ERR_NO_PROGRAM_FOR_TYPE = 10114,  // xdg-open found no program for the file type
    IDS_ERR_OPEN_PROGRAM_FAILED = 10115,  // the program xdg-open started failed
    IDS_ERR_OPENER_FAILED = 10116,        // "%1": any other exit status of xdg-open
    IDS_HOST_NOT_RESOLVED = 10112,  // "%1": a host whose name did not resolve, below 10101
    IDS_HOST_NO_ANSWER = 10113,     // "%1": a host that did not answer, below 10101
    IDS_ERR_DEST_IN_USE = 10118,    // "%1", "%2": when and on which machine the holding run started
    IDS_ERR_DEST_IN_USE_UNKNOWN = 10119,  // the same, the holder unreadable
    IDS_HOST_REFUSED = 10117,       // "%1": a host that turned the connection away, below 10101
    IDS_LOG_STEM = 11000,
    IDS_LABEL_FORCE_FULL = 11001,
    IDS_LABEL_SOURCE = 11002,
    IDS_LABEL_DEST = 11003,
    IDS_LABEL_START = 11004,
    IDS_LABEL_END = 11005,
    IDS_LABEL_DURATION = 11006,
    IDS_LABEL_RESULT = 11007,
    IDS_COUNT_FILES_COPIED = 11008,
    IDS_COUNT_FILES_SKIPPED = 11009,
    IDS_COUNT_FILES_FAILED = 11010,
    IDS_TOTAL_FILES = 11011,
    IDS_COUNT_FOLDERS_DONE = 11012,
    IDS_COUNT_FOLDERS_FAILED = 11013,
    IDS_TOTAL_FOLDERS = 11014,
    IDS_FOLDERS_NOT_LISTED = 11015,
    IDS_LOG_PREVIEW = 11016,        // the first line of a preview pass's result log
    IDS_COUNT_FILES_TO_COPY = 11018,   // a preview's count label: files a copy would copy
    IDS_COUNT_FILES_TO_SKIP = 11019,   // a preview's count label: files a copy would skip
    IDS_LABEL_SKIPPED_SOURCE = 11017,  // summary label: a share skipped at the access check
    IDS_COUNT_FILES_REMOVED = 11068,   // a mirror's count labels
    IDS_COUNT_FOLDERS_REMOVED = 11069,
    IDS_COUNT_FILES_TO_REMOVE = 11070, // and a preview's
    IDS_COUNT_FOLDERS_TO_REMOVE = 11071,
    IDS_PART_REMOVAL = 11072,          // part of an item: its removal by a mirror
    IDS_LABEL_JOB_PASS = 11030,        // log label: which pass of a repeating job
    IDS_LABEL_JOB_FIRST_LOG = 11031,   // log label: the repeating job's first result log
    IDS_LOG_PASS_VALUE = 11032,        // "%1 of at most %2" passes, its value
    IDS_LABEL_BANDWIDTH_LIMIT = 11080,  // summary label: the run's bandwidth limit
    IDS_LOG_BANDWIDTH_VALUE = 11081,    // "%1 MB/s (%2 bytes/s)": the limit, its value
    IDS_ON = 12001,
    IDS_OFF = 12002,
    // What failed, in the error list.
    IDS_PART_DATA = 11020,
    IDS_PART_FOLDER = 11021,
    IDS_PART_ACL = 11022,
    IDS_PART_NAME = 11023,
    IDS_PART_LINK = 11024,
    IDS_PART_CHANGED = 11025,
    IDS_PART_STALLED = 11026,
    IDS_PART_WITH_STEP = 11033,     // "%1 (%2)": a part and the step of it that failed
    IDS_STEP_READ = 11034,          // steps of a file's data copy, in the errors file
    IDS_STEP_CREATE = 11035,
    IDS_STEP_WRITE = 11036,
    IDS_STEP_RENAME = 11037,
    IDS_STEP_TIMES = 11038,
    IDS_STEP_LEFTOVER = 11039,
    // Headings of the failed items' table.
    IDS_COLUMN_PATH = 11027,
    IDS_COLUMN_PART = 11028,
    IDS_COLUMN_REASON = 11029,
    // The verify log.
    IDS_VERIFY_MISSING = 11040,
    IDS_VERIFY_ONLY_AT_DEST = 11041,
    IDS_VERIFY_TYPE = 11042,
    IDS_VERIFY_SIZE = 11043,
    IDS_VERIFY_TIME = 11044,
    IDS_VERIFY_CONTENT = 11045,
    IDS_VERIFY_UNREADABLE = 11046,
    IDS_VERIFY_CASE_TWIN = 11047,
    IDS_VERIFY_LOOP = 11048,
    IDS_VERIFY_LINK = 11049,
    IDS_VERIFY_UNSAFE_NAME = 11050,
    IDS_LABEL_VERIFY_CONTENT = 11052,
    IDS_VERIFY_FILES = 11053,
    IDS_VERIFY_FOLDERS = 11054,
    IDS_VERIFY_DIFFERENCES = 11055,
    IDS_VERIFY_EXCLUDED = 11056,
    IDS_VERIFY_BYTES_READ = 11057,
    IDS_VERIFY_MATCH = 11058,
    IDS_VERIFY_DIFFERS = 11059,
    // Verify from the application, after a copy.
    IDS_VERIFY_BUTTON = 11060,        // button of the outcome that verifies the destination
    IDS_VERIFY_CONTENT_CHECK = 11061, // its check box: read and compare every file's content
    IDS_VERIFY_RUNNING = 11062,       // the progress window's text while a verify runs
    IDS_VERIFY_RESULT_MATCH = 11063,
    IDS_VERIFY_RESULT_DIFFERS = 11064,
    IDS_VERIFY_RESULT_STOPPED = 11065,
    IDS_VERIFY_LOG = 11066,           // label of the verify log's path in the verify's message
    IDS_OPEN_VERIFY_LOG = 11067,      // button of that message that opens the verify log
    IDS_LABEL_EXCLUDED = 11073,       // summary label: entries the job's patterns left out
    IDS_ITEM_DONE = 13001,
    IDS_ITEM_SKIPPED = 13002,
    IDS_ITEM_ERROR = 13003,
    IDS_ITEM_ERROR_ENCRYPTED = 13004,
    IDS_ITEM_ERROR_ACL = 13005,
    IDS_ITEM_ERROR_ACCESS = 13006,
    IDS_ITEM_PREVIEW_NEW = 13007,      // a preview's file that the destination does not have yet
    IDS_ITEM_PREVIEW_CHANGED = 13008,  // a preview's file that would replace the destination's
    IDS_ITEM_REMOVED = 13009,          // a destination entry a mirror removed
    IDS_ITEM_DETAIL_ACL_DROPPED = 13201,
    IDS_RUN_DONE = 13101,
    IDS_RUN_ERROR = 13102,
    IDS_RUN_CANCELLED = 13103,
};

// The text of string `id` (UTF-8); the empty text for an unknown number.
const std::string& LoadString(int id);
// The text of string `id` with its "%1" replaced by `argument`.
std::string FormatString(int id, const std::string& argument);
// The text of string `id` with its "%1" and "%2" replaced; an argument's own text is
// never taken for a placeholder.
std::string FormatString(int id, const std::string& first, const std::string& second);

}  // namespace velunor
