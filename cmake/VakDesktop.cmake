# The application's desktop entry and icon, for a GUI application's menu item.
#
# With VAK_DESKTOP_NAME set, the build tree gets, under desktop/,
#   <VAK_PACKAGE_NAME>.desktop   Type=Application, Name (GenericName, Comment, Keywords),
#                                Exec=<name> %F (the start command on PATH; %U for URLs), Icon=<name>,
#                                Categories, MimeType, StartupWMClass, StartupNotify
#   <VAK_PACKAGE_NAME>.png|.svg  a copy of VAK_DESKTOP_ICON
# and the Debian package holds them as /usr/share/applications/<name>.desktop
# and /usr/share/icons/hicolor/<W>x<H>/apps/<name>.png (scalable/apps/<name>.svg),
# placed by packaging/debian/install-files.cmake. The installation directory
# and the archive do not hold them: a desktop finds entries and icons only in
# its own directories. Debian's triggers (desktop-file-utils for the entry and
# its MIME types, hicolor-icon-theme for the icon) update the caches: the
# package needs no maintainer script for them.
#
# Read after cmake/VakInstallSettings.cmake, which gives VAK_PACKAGE_NAME, and
# cmake/VakApplication.cmake, which gives the windows' class
# VAK_APP_WINDOW_CLASS (empty for a boot class written by hand without
# VAK_APPLICATION_WINDOW_CLASS); for
# cmake/VakInstall.cmake it leaves VAK_DESKTOP_ENTRY_FILE, VAK_DESKTOP_ICON_FILE
# and VAK_DESKTOP_ICON_DESTINATION (all empty without an entry).
#
# Every setting is checked before anything is written, and each error names
# the setting and its value.

set(VAK_DESKTOP_NAME "" CACHE STRING
    "Name of the application in the desktop's menu; empty: no desktop entry and no icon")
set(VAK_DESKTOP_GENERIC_NAME "" CACHE STRING "GenericName of the desktop entry (what kind of program it is); empty: none")
set(VAK_DESKTOP_COMMENT "" CACHE STRING "Comment of the desktop entry (its tooltip); empty: none")
set(VAK_DESKTOP_KEYWORDS "" CACHE STRING "Search words of the desktop entry besides its names, ';'-separated; empty: none")
set(VAK_DESKTOP_ICON "" CACHE FILEPATH
    "The application's icon: a square PNG of one of the hicolor theme's sizes (16 to 512) or an SVG")
set(VAK_DESKTOP_CATEGORIES "" CACHE STRING
    "Menu categories of the desktop entry, ';'-separated, registered ones (at least one main category) or X-...")
set(VAK_DESKTOP_MIME_TYPES "" CACHE STRING
    "MIME types the application opens (type/subtype), ';'-separated; the menu passes such files as arguments")
option(VAK_DESKTOP_URLS
    "The menu passes URLs, not only local files, as arguments (Exec=<name> %U); on by itself for x-scheme-handler/ MIME types"
    OFF)
option(VAK_DESKTOP_STARTUP_NOTIFY
    "StartupNotify=true: the desktop shows the start as busy until the application's first window maps" OFF)

set(VAK_DESKTOP_ENTRY_FILE "")
set(VAK_DESKTOP_ICON_FILE "")
set(VAK_DESKTOP_ICON_DESTINATION "")
set(_vak_desktop_dir "${CMAKE_BINARY_DIR}/desktop")

if(VAK_DESKTOP_NAME STREQUAL "")
    foreach(_vak_setting VAK_DESKTOP_GENERIC_NAME VAK_DESKTOP_COMMENT VAK_DESKTOP_KEYWORDS VAK_DESKTOP_ICON
                         VAK_DESKTOP_CATEGORIES VAK_DESKTOP_MIME_TYPES)
        if(NOT "${${_vak_setting}}" STREQUAL "")
            message(FATAL_ERROR "${_vak_setting} is set ('${${_vak_setting}}') but VAK_DESKTOP_NAME is empty, "
                                "so there is no desktop entry for it: set VAK_DESKTOP_NAME, or clear ${_vak_setting}")
        endif()
    endforeach()
    foreach(_vak_setting VAK_DESKTOP_URLS VAK_DESKTOP_STARTUP_NOTIFY)
        if(${_vak_setting})
            message(FATAL_ERROR "${_vak_setting} is ON but VAK_DESKTOP_NAME is empty, so there is no desktop entry "
                                "for it: set VAK_DESKTOP_NAME, or turn ${_vak_setting} off")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${_vak_desktop_dir}")
    return()
endif()

# ---- The texts ----
# A desktop entry's value is one line; a backslash starts an escape there.
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
             _vak_control_characters)
function(_vak_desktop_text setting out)
    set(value "${${setting}}")
    if(value MATCHES "[${_vak_control_characters}]")
        message(FATAL_ERROR "${setting} must be one line without control characters (it is '${value}')")
    endif()
    if(value MATCHES "^[ ]|[ ]$")
        message(FATAL_ERROR "${setting} must not begin or end with a blank (it is '${value}')")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
_vak_desktop_text(VAK_DESKTOP_NAME _vak_desktop_name)
_vak_desktop_text(VAK_DESKTOP_GENERIC_NAME _vak_desktop_generic_name)
_vak_desktop_text(VAK_DESKTOP_COMMENT _vak_desktop_comment)
_vak_desktop_text(VAK_DESKTOP_KEYWORDS _vak_desktop_keywords)
set(_vak_keywords "${_vak_desktop_keywords}")
list(REMOVE_ITEM _vak_keywords "")
list(JOIN _vak_keywords ";" _vak_keywords)

# ---- The window class ----
# AWT names the windows after a class: a generated boot class takes
# VAK_APPLICATION_WINDOW_CLASS for it (VakApplication.cmake checks it and
# gives the default); a boot class written by hand decides it itself, and
# only its vendor knows the name.
if(VAK_APP_WINDOW_CLASS STREQUAL "")
    message(FATAL_ERROR "VAK_DESKTOP_NAME is set ('${VAK_DESKTOP_NAME}') and the boot class is written by hand "
                        "(VAK_APPLICATION_MAIN_CLASS is empty): set VAK_APPLICATION_WINDOW_CLASS to the X class "
                        "(WM_CLASS) its windows carry, so that the desktop entry's StartupWMClass matches them")
endif()

# ---- Categories ----
# The desktop menu's registered categories: the main ones, and the additional
# ones (as lintian knows them, /usr/share/lintian/data/menu-format/add-categories).
set(_vak_main_categories AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings
    System Utility)
set(_vak_additional_categories
    2DGraphics 3DGraphics Accessibility ActionGame Adult AdventureGame Amusement ArcadeGame Archiving Art
    ArtificialIntelligence Astronomy AudioVideoEditing Biology BlocksGame BoardGame Building Calculator Calendar
    CardGame Chart Chat Chemistry Clock Compression ComputerScience ConsoleOnly Construction ContactManagement Core
    Database DataVisualization Debugger DesktopSettings Dialup Dictionary DiscBurning Documentation Economy
    Electricity Electronics Email Emulator Engineering Feed FileManager Filesystem FileTools FileTransfer Finance
    FlowChart Geography Geology Geoscience GNOME GTK GUIDesigner HamRadio HardwareSettings History Humanities IDE
    ImageProcessing InstantMessaging IRCClient Java KDE KidsGame Languages Literature LogicGame Maps Math
    MedicalSoftware Midi Mixer Monitor Motif Music News NumericalAnalysis OCR P2P PackageManager ParallelComputing
    PDA Photography Physics Player Presentation Printing Profiling ProjectManagement Publishing Qt RasterGraphics
    Recorder RemoteAccess RevisionControl Robotics RolePlaying Scanning Security Sequencer Shooter Simulation
    Spirituality Sports SportsGame Spreadsheet StrategyGame Telephony TelephonyTools TerminalEmulator TextEditor
    TextTools Translation Tuner TV VectorGraphics VideoConference Viewer WebBrowser WebDevelopment WordProcessor
    XFCE)
set(_vak_categories "${VAK_DESKTOP_CATEGORIES}")
list(REMOVE_ITEM _vak_categories "")
set(_vak_has_main OFF)
foreach(_vak_category IN LISTS _vak_categories)
    if(_vak_category IN_LIST _vak_main_categories)
        set(_vak_has_main ON)
    elseif(NOT _vak_category IN_LIST _vak_additional_categories AND NOT _vak_category MATCHES "^X-[A-Za-z0-9-]+$")
        message(FATAL_ERROR "VAK_DESKTOP_CATEGORIES names '${_vak_category}', which is not a registered category of "
                            "the desktop menu (nor an X-... one); it is '${VAK_DESKTOP_CATEGORIES}'")
    endif()
endforeach()
if(NOT _vak_has_main)
    list(JOIN _vak_main_categories ", " _vak_list)
    message(FATAL_ERROR "VAK_DESKTOP_CATEGORIES must hold one of the main categories (${_vak_list}), so that the "
                        "application has a place in the menu; it is '${VAK_DESKTOP_CATEGORIES}'")
endif()
foreach(_vak_category Audio Video)
    if(_vak_category IN_LIST _vak_categories AND NOT "AudioVideo" IN_LIST _vak_categories)
        message(FATAL_ERROR "VAK_DESKTOP_CATEGORIES names ${_vak_category}, which needs AudioVideo beside it; "
                            "it is '${VAK_DESKTOP_CATEGORIES}'")
    endif()
endforeach()
list(REMOVE_DUPLICATES _vak_categories)
list(JOIN _vak_categories ";" _vak_categories)

# ---- MIME types ----
# The media types a desktop entry may name, and the characters of a subtype.
set(_vak_media_types application audio chemical font image inode message model text video x-content x-scheme-handler)
set(_vak_mime_types "${VAK_DESKTOP_MIME_TYPES}")
list(REMOVE_ITEM _vak_mime_types "")
foreach(_vak_mime IN LISTS _vak_mime_types)
    if(NOT _vak_mime MATCHES "^([a-z-]+)/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*$" OR NOT CMAKE_MATCH_1 IN_LIST _vak_media_types)
        list(JOIN _vak_media_types ", " _vak_list)
        message(FATAL_ERROR "VAK_DESKTOP_MIME_TYPES names '${_vak_mime}', which is not a MIME type type/subtype of "
                            "the media types ${_vak_list}; it is '${VAK_DESKTOP_MIME_TYPES}'")
    endif()
endforeach()
list(REMOVE_DUPLICATES _vak_mime_types)
# A scheme handler is handed URLs: %F would hand it only local files.
set(_vak_exec_field "%F")
if(VAK_DESKTOP_URLS OR _vak_mime_types MATCHES "(^|;)x-scheme-handler/")
    set(_vak_exec_field "%U")
endif()
list(JOIN _vak_mime_types ";" _vak_mime_types)

# ---- The icon, by its content ----
if(VAK_DESKTOP_ICON STREQUAL "")
    message(FATAL_ERROR "VAK_DESKTOP_NAME is set ('${VAK_DESKTOP_NAME}') but VAK_DESKTOP_ICON is empty: "
                        "the menu entry needs the application's icon (PNG or SVG)")
endif()
if(NOT EXISTS "${VAK_DESKTOP_ICON}" OR IS_DIRECTORY "${VAK_DESKTOP_ICON}")
    message(FATAL_ERROR "VAK_DESKTOP_ICON names no file: '${VAK_DESKTOP_ICON}'")
endif()
# The sizes of the hicolor theme's apps directories.
set(_vak_icon_sizes 16 22 24 32 36 48 64 72 96 128 192 256 512)
file(READ "${VAK_DESKTOP_ICON}" _vak_head LIMIT 24 HEX)
if(_vak_head MATCHES "^89504e470d0a1a0a0000000d49484452(........)(........)$")
    math(EXPR _vak_width "0x${CMAKE_MATCH_1}")
    math(EXPR _vak_height "0x${CMAKE_MATCH_2}")
    if(NOT _vak_width EQUAL _vak_height OR NOT _vak_width IN_LIST _vak_icon_sizes)
        list(JOIN _vak_icon_sizes ", " _vak_list)
        message(FATAL_ERROR "VAK_DESKTOP_ICON is a PNG of ${_vak_width}x${_vak_height}, which no directory of the "
                            "icon theme takes: it must be square, of ${_vak_list} pixels, or an SVG "
                            "(it is '${VAK_DESKTOP_ICON}')")
    endif()
    set(_vak_icon_ext png)
    set(VAK_DESKTOP_ICON_DESTINATION "usr/share/icons/hicolor/${_vak_width}x${_vak_width}/apps/${VAK_PACKAGE_NAME}.png")
else()
    # An SVG: its root element, after an XML declaration, comments and a doctype.
    file(READ "${VAK_DESKTOP_ICON}" _vak_bom LIMIT 3 HEX)
    if(_vak_bom STREQUAL "efbbbf")
        file(READ "${VAK_DESKTOP_ICON}" _vak_head OFFSET 3 LIMIT 8192)
    else()
        file(READ "${VAK_DESKTOP_ICON}" _vak_head LIMIT 8192)
    endif()
    foreach(_vak_round RANGE 32)
        string(REGEX REPLACE "^[ \t\r\n]+" "" _vak_head "${_vak_head}")
        if(_vak_head MATCHES "^<\\?")
            string(REGEX REPLACE "^<\\?[^?]*(\\?[^>][^?]*)*\\?>" "" _vak_head "${_vak_head}")
        elseif(_vak_head MATCHES "^<!--")
            string(FIND "${_vak_head}" "-->" _vak_end)
            if(_vak_end LESS 0)
                break()
            endif()
            math(EXPR _vak_end "${_vak_end} + 3")
            string(SUBSTRING "${_vak_head}" ${_vak_end} -1 _vak_head)
        elseif(_vak_head MATCHES "^<!DOCTYPE")
            string(REGEX REPLACE "^<!DOCTYPE[^[>]*(\\[[^]]*\\])?[^>]*>" "" _vak_head "${_vak_head}")
        else()
            break()
        endif()
    endforeach()
    if(NOT _vak_head MATCHES "^<([A-Za-z_][A-Za-z0-9_.-]*:)?svg[ \t\r\n/>]")
        message(FATAL_ERROR "VAK_DESKTOP_ICON is neither a PNG nor an SVG (no PNG signature, and no svg root "
                            "element): '${VAK_DESKTOP_ICON}'")
    endif()
    set(_vak_icon_ext svg)
    set(VAK_DESKTOP_ICON_DESTINATION "usr/share/icons/hicolor/scalable/apps/${VAK_PACKAGE_NAME}.svg")
endif()

# ---- The entry ----
# Lists end in ';', as the format wants; keys without a value stay out.
foreach(_vak_list_value _vak_categories _vak_mime_types _vak_keywords)
    if(NOT "${${_vak_list_value}}" STREQUAL "")
        string(APPEND ${_vak_list_value} ";")
    endif()
endforeach()
set(_vak_entry "[Desktop Entry]\nType=Application\n")
foreach(_vak_line
        "Name=${_vak_desktop_name}" "GenericName=${_vak_desktop_generic_name}" "Comment=${_vak_desktop_comment}"
        "Exec=${VAK_PACKAGE_NAME} ${_vak_exec_field}" "Icon=${VAK_PACKAGE_NAME}" "Terminal=false"
        "Categories=${_vak_categories}" "MimeType=${_vak_mime_types}" "Keywords=${_vak_keywords}"
        "StartupWMClass=${VAK_APP_WINDOW_CLASS}")
    if(NOT _vak_line MATCHES "^[A-Za-z]+=$")
        string(APPEND _vak_entry "${_vak_line}\n")
    endif()
endforeach()
if(VAK_DESKTOP_STARTUP_NOTIFY)
    string(APPEND _vak_entry "StartupNotify=true\n")
endif()

# desktop-file-validate, where it is installed, has the last word: it knows
# which categories go together and which MIME types are outdated. Its errors
# and warnings refuse the entry; its hints are advice (Debian's own editors
# draw some) and are shown. It is checked apart, so that a refused entry
# leaves the build tree as it was.
find_program(VAK_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(VAK_DESKTOP_FILE_VALIDATE)
    set(_vak_check "${CMAKE_BINARY_DIR}/CMakeFiles/vak-desktop-check/${VAK_PACKAGE_NAME}.desktop")
    file(WRITE "${_vak_check}" "${_vak_entry}")
    execute_process(COMMAND "${VAK_DESKTOP_FILE_VALIDATE}" "${_vak_check}"
                    OUTPUT_VARIABLE _vak_said ERROR_VARIABLE _vak_said RESULT_VARIABLE _vak_rc)
    file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/CMakeFiles/vak-desktop-check")
    string(REPLACE "${_vak_check}: " "" _vak_said "${_vak_said}")
    # Its lines quote the entry's lists: their ';' must not split this one.
    string(ASCII 31 _vak_unit)
    string(REPLACE ";" "${_vak_unit}" _vak_said "${_vak_said}")
    string(REGEX MATCHALL "[^\n]+" _vak_said_lines "${_vak_said}")
    list(REMOVE_DUPLICATES _vak_said_lines)
    set(_vak_hints ${_vak_said_lines})
    list(FILTER _vak_hints INCLUDE REGEX "^hint: ")
    set(_vak_objections ${_vak_said_lines})
    list(FILTER _vak_objections EXCLUDE REGEX "^hint: ")
    if(NOT _vak_rc EQUAL 0 OR _vak_objections)
        list(JOIN _vak_objections "\n" _vak_objections)
        string(REPLACE "${_vak_unit}" ";" _vak_objections "${_vak_objections}")
        message(FATAL_ERROR "The desktop entry made of VAK_DESKTOP_NAME ('${VAK_DESKTOP_NAME}'), "
                            "VAK_DESKTOP_GENERIC_NAME, VAK_DESKTOP_COMMENT, VAK_DESKTOP_KEYWORDS, VAK_DESKTOP_CATEGORIES "
                            "('${VAK_DESKTOP_CATEGORIES}') and VAK_DESKTOP_MIME_TYPES ('${VAK_DESKTOP_MIME_TYPES}') "
                            "does not pass desktop-file-validate:\n${_vak_objections}")
    endif()
    foreach(_vak_hint IN LISTS _vak_hints)
        string(REPLACE "${_vak_unit}" ";" _vak_hint "${_vak_hint}")
        message(STATUS "desktop-file-validate on the desktop entry: ${_vak_hint}")
    endforeach()
endif()

file(CONFIGURE OUTPUT "${_vak_desktop_dir}/${VAK_PACKAGE_NAME}.desktop" CONTENT "${_vak_entry}")
# A copy, so that the install script names a path of the build tree; configure_file
# also configures again when the icon changes.
configure_file("${VAK_DESKTOP_ICON}" "${_vak_desktop_dir}/${VAK_PACKAGE_NAME}.${_vak_icon_ext}" COPYONLY)
# An icon of the other kind from an earlier configure.
foreach(_vak_ext png svg)
    if(NOT _vak_ext STREQUAL _vak_icon_ext)
        file(REMOVE "${_vak_desktop_dir}/${VAK_PACKAGE_NAME}.${_vak_ext}")
    endif()
endforeach()
set(VAK_DESKTOP_ENTRY_FILE "${_vak_desktop_dir}/${VAK_PACKAGE_NAME}.desktop")
set(VAK_DESKTOP_ICON_FILE "${_vak_desktop_dir}/${VAK_PACKAGE_NAME}.${_vak_icon_ext}")
message(STATUS "Desktop entry ${VAK_DESKTOP_ENTRY_FILE}: '${VAK_DESKTOP_NAME}', windows of class "
               "${VAK_APP_WINDOW_CLASS}, icon /${VAK_DESKTOP_ICON_DESTINATION}")
