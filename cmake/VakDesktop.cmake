# The desktop entries and icons, for a GUI application's menu items: the
# package command's, and each further command's (cmake/VakApplication.cmake).
#
# The package's entry, with VAK_DESKTOP_NAME set, and a command's, with
# VAK_COMMAND_<NAME>_DESKTOP_NAME set, give the build tree under desktop/
#   <command>.desktop   Type=Application, Name (GenericName, Comment, Keywords),
#                       Exec=<command> %F (the start command on PATH; %U for URLs), Icon=<command>,
#                       Categories, MimeType, StartupWMClass (that command's window class, or
#                       ..._STARTUP_WM_CLASS for windows of a thread of the application's own), StartupNotify
#   <command>.png|.svg  a copy of the icon: VAK_DESKTOP_ICON, or VAK_COMMAND_<NAME>_DESKTOP_ICON (default:
#                       the package's)
# where <command> is VAK_PACKAGE_NAME for the package's entry. The settings of
# a command's entry are the package's with its prefix, VAK_COMMAND_<NAME>_DESKTOP_
# instead of VAK_DESKTOP_ (declared in cmake/VakApplication.cmake), checked by
# the same function. The Debian package holds them as
# /usr/share/applications/<command>.desktop and
# /usr/share/icons/hicolor/<W>x<H>/apps/<command>.png (scalable/apps/<command>.svg),
# placed by packaging/debian/install-files.cmake. The installation directory
# and the archive do not hold them: a desktop finds entries and icons only in
# its own directories. Debian's triggers (desktop-file-utils for the entry and
# its MIME types, hicolor-icon-theme for the icon) update the caches: the
# package needs no maintainer script for them.
#
# Read after cmake/VakInstallSettings.cmake, which gives VAK_PACKAGE_NAME, and
# cmake/VakApplication.cmake, which gives the windows' classes
# VAK_APP_WINDOW_CLASS (empty for a boot class written by hand without
# VAK_APPLICATION_WINDOW_CLASS) and VAK_APP_COMMAND_WINDOW_CLASS_<command>; for
# cmake/VakInstall.cmake and cmake/VakRuntime.cmake it leaves
#   VAK_DESKTOP_ENTRY_FILE, VAK_DESKTOP_ICON_FILE, VAK_DESKTOP_ICON_DESTINATION
#                         the package's entry (all empty without one)
#   VAK_DESKTOP_COMMANDS  the further commands that have an entry
#   VAK_DESKTOP_FILES     every entry and icon, each file of desktop/ followed by its place in the package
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
set(VAK_DESKTOP_STARTUP_WM_CLASS "" CACHE STRING
    "StartupWMClass of the desktop entry, for an application whose windows come from a thread of its own (a framework's) and carry its class; empty: the package's window class")
option(VAK_DESKTOP_URLS
    "The menu passes URLs, not only local files, as arguments (Exec=<name> %U); on by itself for x-scheme-handler/ MIME types"
    OFF)
option(VAK_DESKTOP_STARTUP_NOTIFY
    "StartupNotify=true: the desktop shows the start as busy until the application's first window maps" OFF)

set(_vak_desktop_dir "${CMAKE_BINARY_DIR}/desktop")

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
# The media types a desktop entry may name.
set(_vak_media_types application audio chemical font image inode message model text video x-content x-scheme-handler)
# The sizes of the hicolor theme's apps directories.
set(_vak_icon_sizes 16 22 24 32 36 48 64 72 96 128 192 256 512)
find_program(VAK_DESKTOP_FILE_VALIDATE desktop-file-validate)

# The entry of the settings ${prefix}_NAME, ${prefix}_ICON..., for the start
# command `command`, whose windows are of the class `window_class`; an icon
# setting left empty takes `default_icon` (the package's, for a further
# command). Checks them all, writes nothing, and leaves in the caller
#   <out>_ENTRY        the entry's text (empty: no entry)
#   <out>_ICON         the icon file, <out>_ICON_EXT its kind (png, svg)
#   <out>_ICON_DESTINATION  its place in the package, under the command's name
function(_vak_desktop_entry prefix command window_class default_icon out)
    set(${out}_ENTRY "" PARENT_SCOPE)
    if("${${prefix}_NAME}" STREQUAL "")
        foreach(setting ${prefix}_GENERIC_NAME ${prefix}_COMMENT ${prefix}_KEYWORDS ${prefix}_ICON
                        ${prefix}_CATEGORIES ${prefix}_MIME_TYPES ${prefix}_STARTUP_WM_CLASS)
            if(NOT "${${setting}}" STREQUAL "")
                message(FATAL_ERROR "${setting} is set ('${${setting}}') but ${prefix}_NAME is empty, "
                                    "so there is no desktop entry for it: set ${prefix}_NAME, or clear ${setting}")
            endif()
        endforeach()
        foreach(setting ${prefix}_URLS ${prefix}_STARTUP_NOTIFY)
            if("${${setting}}")
                message(FATAL_ERROR "${setting} is ON but ${prefix}_NAME is empty, so there is no desktop entry "
                                    "for it: set ${prefix}_NAME, or turn ${setting} off")
            endif()
        endforeach()
        return()
    endif()

    # ---- The texts ----
    _vak_desktop_text(${prefix}_NAME name)
    _vak_desktop_text(${prefix}_GENERIC_NAME generic_name)
    _vak_desktop_text(${prefix}_COMMENT comment)
    _vak_desktop_text(${prefix}_KEYWORDS keywords)
    list(REMOVE_ITEM keywords "")
    list(JOIN keywords ";" keywords)

    # ---- The window class ----
    # AWT names the windows after a class: a generated boot class takes the
    # window class settings for it (VakApplication.cmake checks them and
    # gives the defaults); a boot class written by hand decides it itself,
    # and only its vendor knows the name. Windows that a thread of the
    # application's own opens (a framework's) carry that thread's class,
    # which only the vendor knows too: ${prefix}_STARTUP_WM_CLASS names it.
    if(NOT "${${prefix}_STARTUP_WM_CLASS}" STREQUAL "")
        _vak_desktop_text(${prefix}_STARTUP_WM_CLASS window_class)
        if(NOT window_class MATCHES "^[A-Za-z0-9_.$-]+$")
            message(FATAL_ERROR "${prefix}_STARTUP_WM_CLASS must be an X class as AWT writes a Java class name: "
                                "letters, digits, '_', '$', '.' and '-' (it is '${${prefix}_STARTUP_WM_CLASS}')")
        endif()
    elseif(window_class STREQUAL "")
        message(FATAL_ERROR "${prefix}_NAME is set ('${${prefix}_NAME}') and the boot class is written by hand "
                            "(VAK_APPLICATION_MAIN_CLASS is empty): set VAK_APPLICATION_WINDOW_CLASS to the X class "
                            "(WM_CLASS) its windows carry, or ${prefix}_STARTUP_WM_CLASS, so that the desktop entry's "
                            "StartupWMClass matches them")
    endif()

    # ---- Categories ----
    set(categories "${${prefix}_CATEGORIES}")
    list(REMOVE_ITEM categories "")
    set(has_main OFF)
    foreach(category IN LISTS categories)
        if(category IN_LIST _vak_main_categories)
            set(has_main ON)
        elseif(NOT category IN_LIST _vak_additional_categories AND NOT category MATCHES "^X-[A-Za-z0-9-]+$")
            message(FATAL_ERROR "${prefix}_CATEGORIES names '${category}', which is not a registered category of "
                                "the desktop menu (nor an X-... one); it is '${${prefix}_CATEGORIES}'")
        endif()
    endforeach()
    if(NOT has_main)
        list(JOIN _vak_main_categories ", " main_list)
        message(FATAL_ERROR "${prefix}_CATEGORIES must hold one of the main categories (${main_list}), so that the "
                            "application has a place in the menu; it is '${${prefix}_CATEGORIES}'")
    endif()
    foreach(category Audio Video)
        if(category IN_LIST categories AND NOT "AudioVideo" IN_LIST categories)
            message(FATAL_ERROR "${prefix}_CATEGORIES names ${category}, which needs AudioVideo beside it; "
                                "it is '${${prefix}_CATEGORIES}'")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES categories)
    list(JOIN categories ";" categories)

    # ---- MIME types ----
    set(mime_types "${${prefix}_MIME_TYPES}")
    list(REMOVE_ITEM mime_types "")
    foreach(mime IN LISTS mime_types)
        if(NOT mime MATCHES "^([a-z-]+)/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*$" OR NOT CMAKE_MATCH_1 IN_LIST _vak_media_types)
            list(JOIN _vak_media_types ", " media_list)
            message(FATAL_ERROR "${prefix}_MIME_TYPES names '${mime}', which is not a MIME type type/subtype of "
                                "the media types ${media_list}; it is '${${prefix}_MIME_TYPES}'")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES mime_types)
    # A scheme handler is handed URLs: %F would hand it only local files.
    set(exec_field "%F")
    if("${${prefix}_URLS}" OR mime_types MATCHES "(^|;)x-scheme-handler/")
        set(exec_field "%U")
    endif()
    list(JOIN mime_types ";" mime_types)

    # ---- The icon, by its content ----
    set(icon_setting ${prefix}_ICON)
    set(icon "${${prefix}_ICON}")
    if(icon STREQUAL "" AND NOT default_icon STREQUAL "")
        set(icon_setting VAK_DESKTOP_ICON)
        set(icon "${default_icon}")
    endif()
    if(icon STREQUAL "")
        message(FATAL_ERROR "${prefix}_NAME is set ('${${prefix}_NAME}') but ${prefix}_ICON is empty: "
                            "the menu entry needs the application's icon (PNG or SVG)")
    endif()
    if(NOT EXISTS "${icon}" OR IS_DIRECTORY "${icon}")
        message(FATAL_ERROR "${icon_setting} names no file: '${icon}'")
    endif()
    file(READ "${icon}" head LIMIT 24 HEX)
    if(head MATCHES "^89504e470d0a1a0a0000000d49484452(........)(........)$")
        math(EXPR width "0x${CMAKE_MATCH_1}")
        math(EXPR height "0x${CMAKE_MATCH_2}")
        if(NOT width EQUAL height OR NOT width IN_LIST _vak_icon_sizes)
            list(JOIN _vak_icon_sizes ", " size_list)
            message(FATAL_ERROR "${icon_setting} is a PNG of ${width}x${height}, which no directory of the "
                                "icon theme takes: it must be square, of ${size_list} pixels, or an SVG "
                                "(it is '${icon}')")
        endif()
        set(icon_ext png)
        set(icon_destination "usr/share/icons/hicolor/${width}x${width}/apps/${command}.png")
    else()
        # An SVG: its root element, after an XML declaration, comments and a doctype.
        file(READ "${icon}" bom LIMIT 3 HEX)
        if(bom STREQUAL "efbbbf")
            file(READ "${icon}" head OFFSET 3 LIMIT 8192)
        else()
            file(READ "${icon}" head LIMIT 8192)
        endif()
        foreach(round RANGE 32)
            string(REGEX REPLACE "^[ \t\r\n]+" "" head "${head}")
            if(head MATCHES "^<\\?")
                string(REGEX REPLACE "^<\\?[^?]*(\\?[^>][^?]*)*\\?>" "" head "${head}")
            elseif(head MATCHES "^<!--")
                string(FIND "${head}" "-->" end)
                if(end LESS 0)
                    break()
                endif()
                math(EXPR end "${end} + 3")
                string(SUBSTRING "${head}" ${end} -1 head)
            elseif(head MATCHES "^<!DOCTYPE")
                string(REGEX REPLACE "^<!DOCTYPE[^[>]*(\\[[^]]*\\])?[^>]*>" "" head "${head}")
            else()
                break()
            endif()
        endforeach()
        if(NOT head MATCHES "^<([A-Za-z_][A-Za-z0-9_.-]*:)?svg[ \t\r\n/>]")
            message(FATAL_ERROR "${icon_setting} is neither a PNG nor an SVG (no PNG signature, and no svg root "
                                "element): '${icon}'")
        endif()
        set(icon_ext svg)
        set(icon_destination "usr/share/icons/hicolor/scalable/apps/${command}.svg")
    endif()

    # ---- The entry ----
    # Lists end in ';', as the format wants; keys without a value stay out.
    foreach(list_value categories mime_types keywords)
        if(NOT "${${list_value}}" STREQUAL "")
            string(APPEND ${list_value} ";")
        endif()
    endforeach()
    set(entry "[Desktop Entry]\nType=Application\n")
    foreach(line
            "Name=${name}" "GenericName=${generic_name}" "Comment=${comment}"
            "Exec=${command} ${exec_field}" "Icon=${command}" "Terminal=false"
            "Categories=${categories}" "MimeType=${mime_types}" "Keywords=${keywords}"
            "StartupWMClass=${window_class}")
        if(NOT line MATCHES "^[A-Za-z]+=$")
            string(APPEND entry "${line}\n")
        endif()
    endforeach()
    if("${${prefix}_STARTUP_NOTIFY}")
        string(APPEND entry "StartupNotify=true\n")
    endif()

    # desktop-file-validate, where it is installed, has the last word: it knows
    # which categories go together and which MIME types are outdated. Its errors
    # and warnings refuse the entry; its hints are advice (Debian's own editors
    # draw some) and are shown. It is checked apart, so that a refused entry
    # leaves the build tree as it was.
    if(VAK_DESKTOP_FILE_VALIDATE)
        set(check "${CMAKE_BINARY_DIR}/CMakeFiles/vak-desktop-check/${command}.desktop")
        file(WRITE "${check}" "${entry}")
        execute_process(COMMAND "${VAK_DESKTOP_FILE_VALIDATE}" "${check}"
                        OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE rc)
        file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/CMakeFiles/vak-desktop-check")
        string(REPLACE "${check}: " "" said "${said}")
        # Its lines quote the entry's lists: their ';' must not split this one.
        string(ASCII 31 unit)
        string(REPLACE ";" "${unit}" said "${said}")
        string(REGEX MATCHALL "[^\n]+" said_lines "${said}")
        list(REMOVE_DUPLICATES said_lines)
        set(hints ${said_lines})
        list(FILTER hints INCLUDE REGEX "^hint: ")
        set(objections ${said_lines})
        list(FILTER objections EXCLUDE REGEX "^hint: ")
        if(NOT rc EQUAL 0 OR objections)
            list(JOIN objections "\n" objections)
            string(REPLACE "${unit}" ";" objections "${objections}")
            message(FATAL_ERROR "The desktop entry made of ${prefix}_NAME ('${${prefix}_NAME}'), "
                                "${prefix}_GENERIC_NAME, ${prefix}_COMMENT, ${prefix}_KEYWORDS, ${prefix}_CATEGORIES "
                                "('${${prefix}_CATEGORIES}') and ${prefix}_MIME_TYPES ('${${prefix}_MIME_TYPES}') "
                                "does not pass desktop-file-validate:\n${objections}")
        endif()
        set(whose "")
        if(NOT command STREQUAL VAK_PACKAGE_NAME)
            set(whose " of ${command}")
        endif()
        foreach(hint IN LISTS hints)
            string(REPLACE "${unit}" ";" hint "${hint}")
            message(STATUS "desktop-file-validate on the desktop entry${whose}: ${hint}")
        endforeach()
    endif()

    set(${out}_ENTRY "${entry}" PARENT_SCOPE)
    set(${out}_ICON "${icon}" PARENT_SCOPE)
    set(${out}_ICON_EXT "${icon_ext}" PARENT_SCOPE)
    set(${out}_ICON_DESTINATION "${icon_destination}" PARENT_SCOPE)
endfunction()

# ---- Checked, the package's entry first ----
_vak_desktop_entry(VAK_DESKTOP "${VAK_PACKAGE_NAME}" "${VAK_APP_WINDOW_CLASS}" "" _vak_entry_package)
set(_vak_entries "")
if(NOT _vak_entry_package_ENTRY STREQUAL "")
    list(APPEND _vak_entries package)
    set(_vak_entry_package_COMMAND "${VAK_PACKAGE_NAME}")
endif()
set(VAK_DESKTOP_COMMANDS "")
foreach(_vak_command IN LISTS VAK_APP_COMMANDS)
    set(_vak_id "command_${_vak_command}")
    if(NOT _vak_entry_package_ENTRY STREQUAL "")
        set(_vak_default_icon "${VAK_DESKTOP_ICON}")
    else()
        set(_vak_default_icon "")
    endif()
    _vak_desktop_entry("VAK_COMMAND_${_vak_command}_DESKTOP" "${_vak_command}"
                       "${VAK_APP_COMMAND_WINDOW_CLASS_${_vak_command}}" "${_vak_default_icon}" "_vak_entry_${_vak_id}")
    if(NOT _vak_entry_${_vak_id}_ENTRY STREQUAL "")
        list(APPEND _vak_entries "${_vak_id}")
        set(_vak_entry_${_vak_id}_COMMAND "${_vak_command}")
        list(APPEND VAK_DESKTOP_COMMANDS "${_vak_command}")
    endif()
endforeach()

# ---- Then written ----
set(VAK_DESKTOP_ENTRY_FILE "")
set(VAK_DESKTOP_ICON_FILE "")
set(VAK_DESKTOP_ICON_DESTINATION "")
set(VAK_DESKTOP_FILES "")
set(_vak_made "")
foreach(_vak_id IN LISTS _vak_entries)
    set(_vak_command "${_vak_entry_${_vak_id}_COMMAND}")
    set(_vak_ext "${_vak_entry_${_vak_id}_ICON_EXT}")
    set(_vak_entry_file "${_vak_desktop_dir}/${_vak_command}.desktop")
    set(_vak_icon_file "${_vak_desktop_dir}/${_vak_command}.${_vak_ext}")
    file(CONFIGURE OUTPUT "${_vak_entry_file}" CONTENT "${_vak_entry_${_vak_id}_ENTRY}")
    # A copy, so that the install script names a path of the build tree; configure_file
    # also configures again when the icon changes.
    configure_file("${_vak_entry_${_vak_id}_ICON}" "${_vak_icon_file}" COPYONLY)
    list(APPEND _vak_made "${_vak_entry_file}" "${_vak_icon_file}")
    list(APPEND VAK_DESKTOP_FILES "${_vak_entry_file}" "usr/share/applications/${_vak_command}.desktop"
                "${_vak_icon_file}" "${_vak_entry_${_vak_id}_ICON_DESTINATION}")
    if(_vak_id STREQUAL "package")
        set(VAK_DESKTOP_ENTRY_FILE "${_vak_entry_file}")
        set(VAK_DESKTOP_ICON_FILE "${_vak_icon_file}")
        set(VAK_DESKTOP_ICON_DESTINATION "${_vak_entry_${_vak_id}_ICON_DESTINATION}")
        message(STATUS "Desktop entry ${_vak_entry_file}: '${VAK_DESKTOP_NAME}', windows of class "
                       "${VAK_APP_WINDOW_CLASS}, icon /${VAK_DESKTOP_ICON_DESTINATION}")
    else()
        message(STATUS "Desktop entry ${_vak_entry_file}: '${VAK_COMMAND_${_vak_command}_DESKTOP_NAME}', windows "
                       "of class ${VAK_APP_COMMAND_WINDOW_CLASS_${_vak_command}}, icon "
                       "/${_vak_entry_${_vak_id}_ICON_DESTINATION}")
    endif()
endforeach()
# What an earlier configure made and this one does not: an entry given up, an
# icon of the other kind.
file(GLOB _vak_old LIST_DIRECTORIES true "${_vak_desktop_dir}/*")
foreach(_vak_file IN LISTS _vak_old)
    if(NOT _vak_file IN_LIST _vak_made)
        file(REMOVE_RECURSE "${_vak_file}")
    endif()
endforeach()
if(NOT _vak_made)
    file(REMOVE_RECURSE "${_vak_desktop_dir}")
endif()
