# cmake -DSOURCE_DIRS="dir|dir" -P checklayers.cmake
#
# Fails when a source below the windows (SOURCE_DIRS: src/store,
# src/convert, src/modem, src/queue and tools/) includes a widget or Qt Gui
# header or one of the window libraries' headers, or calls the message-box
# or help seams. What goes wrong there is returned as a value; only the
# windows show it. The links of the libraries are checked when the build is
# configured (tests/widgets/CMakeLists.txt).

# Each pattern is matched on code only: "//" comments are dropped first, so
# a comment may still name the window function that shows a value.
set(forbidden
    "#include[ \t]*<Qt(Widgets|Gui)[/>]"
    "#include[ \t]*<Q(Widget|MessageBox|Dialog|Application|GuiApplication|MainWindow|Label|PushButton|LineEdit|ComboBox|ListWidget|SystemTrayIcon|Menu|Font|Icon|Pixmap|Image|Screen|Palette|Color)>"
    "#include[ \t]*\"(widgets|calls|settings|shell)/[^\"]*\""
    "#include[ \t]*\"store/(messagebox|help)\\.h\""
    "[^A-Za-z0-9_](ShowMessage|ShowHelp|ShowHelpContext|setBoxPresenter|setHelpPresenter)[ \t]*\\("
    "[^A-Za-z0-9_]BoxKind::")
string(REPLACE "|" ";" SOURCE_DIRS "${SOURCE_DIRS}")
set(found "")
foreach(dir IN LISTS SOURCE_DIRS)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${dir}/*.h" "${dir}/*.cpp")
    foreach(source IN LISTS sources)
        file(READ "${source}" content)
        string(REGEX REPLACE "//[^\n]*" "" code "\n${content}")
        foreach(pattern IN LISTS forbidden)
            string(REGEX MATCHALL "${pattern}" hits "${code}")
            foreach(hit IN LISTS hits)
                string(STRIP "${hit}" hit)
                list(APPEND found "${source}: ${hit}")
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n" found)
    message(FATAL_ERROR "below the windows nothing shows anything, but these sources reach a widget, a box or help:\n${found}")
endif()
message(STATUS "nothing below the windows shows anything")
