# Embeds the icons, brand marks and flags the application draws, from the
# packages scripts/setup unpacks into assets/vendor, and the notices of their
# licences (with the typeface's). Only the names of the glyph and brand tables
# are embedded; the flags are all of them, since the exits' countries come from
# the service.
#
#   quelbor_add_glyph_assets(<target> GLYPHS <table> BRANDS <table>)
#
# Resources: :/quelbor/glyphs/<name>.svg, :/quelbor/brands/<key>.svg,
# :/quelbor/flags/<code>.svg and :/quelbor/notices/third_party_notices.txt.

function(_quelbor_read_table table out_var)
  file(STRINGS "${table}" lines)
  set(rows)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" cols "${line}")
    list(LENGTH cols n)
    if(NOT n EQUAL 2)
      message(FATAL_ERROR "${table}: a row needs a name and a file: '${line}'")
    endif()
    list(APPEND rows "${line}")
  endforeach()
  set(${out_var} "${rows}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
endfunction()

function(quelbor_add_glyph_assets target)
  cmake_parse_arguments(arg "" "GLYPHS;BRANDS" "" ${ARGN})
  set(vendor "${PROJECT_SOURCE_DIR}/assets/vendor")
  set(packages material-icons flag-icons simple-icons)
  foreach(p IN LISTS packages)
    if(NOT EXISTS "${vendor}/${p}/.pinned")
      message(FATAL_ERROR
        "The icon package '${p}' is missing from ${vendor}: run scripts/setup, "
        "which fetches the pinned icon sets from the npm registry.")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vendor}/${p}/.pinned")
  endforeach()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/glyph_assets")
  set(files)

  _quelbor_read_table("${arg_GLYPHS}" glyph_rows)
  foreach(row IN LISTS glyph_rows)
    string(REGEX REPLACE "[ \t]+" ";" cols "${row}")
    list(GET cols 0 name)
    list(GET cols 1 file)
    set(src "${vendor}/material-icons/${file}.svg")
    if(NOT EXISTS "${src}")
      message(FATAL_ERROR "${arg_GLYPHS}: '${name}' names ${file}, which the icon set does not have")
    endif()
    # One copy per name: several names may share an icon, and a resource
    # alias is a property of the source file.
    configure_file("${src}" "${out}/glyphs/${name}.svg" COPYONLY)
    list(APPEND files "${out}/glyphs/${name}.svg")
  endforeach()

  _quelbor_read_table("${arg_BRANDS}" brand_rows)
  foreach(row IN LISTS brand_rows)
    string(REGEX REPLACE "[ \t]+" ";" cols "${row}")
    list(GET cols 0 key)
    list(GET cols 1 slug)
    set(src "${vendor}/simple-icons/icons/${slug}.svg")
    if(NOT EXISTS "${src}")
      message(FATAL_ERROR "${arg_BRANDS}: '${key}' names the mark '${slug}', which the brand set does not have")
    endif()
    configure_file("${src}" "${out}/brands/${key}.svg" COPYONLY)
    list(APPEND files "${out}/brands/${key}.svg")
  endforeach()

  # Names dropped from a table leave no stale copy behind.
  file(GLOB_RECURSE stale "${out}/glyphs/*.svg" "${out}/brands/*.svg")
  foreach(f IN LISTS stale)
    if(NOT f IN_LIST files)
      file(REMOVE "${f}")
    endif()
  endforeach()

  file(GLOB flags "${vendor}/flag-icons/flags/4x3/*.svg")
  foreach(f IN LISTS flags)
    get_filename_component(n "${f}" NAME)
    set_source_files_properties("${f}" PROPERTIES QT_RESOURCE_ALIAS "flags/${n}")
  endforeach()

  # The notices: what each package is, its version, then its licence.
  set(notices "${out}/notices/third_party_notices.txt")
  set(text "Third-party material in this application\n\n")
  foreach(entry
      "material-icons|Material icons (npm @material-design-icons/svg), Apache License 2.0|LICENSE"
      "flag-icons|Country flags (npm flag-icons), MIT License|LICENSE"
      "simple-icons|Brand marks (npm simple-icons), CC0 1.0 Universal (the brands are their owners' trademarks)|LICENSE.md")
    string(REPLACE "|" ";" e "${entry}")
    list(GET e 0 dir)
    list(GET e 1 title)
    list(GET e 2 licence)
    file(READ "${vendor}/${dir}/.pinned" pinned)
    string(REGEX REPLACE " .*" "" pinned "${pinned}")
    file(READ "${vendor}/${dir}/${licence}" body)
    string(APPEND text "==== ${title}\n     ${pinned}\n\n${body}\n\n")
  endforeach()
  set(ofl "${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt")
  if(EXISTS "${ofl}")
    file(READ "${ofl}" body)
    string(APPEND text "==== Vazirmatn typeface (npm vazirmatn), SIL Open Font License 1.1\n\n${body}\n")
  endif()
  file(WRITE "${notices}.new" "${text}")
  file(COPY_FILE "${notices}.new" "${notices}" ONLY_IF_DIFFERENT)
  list(APPEND files "${notices}")

  qt_add_resources(${target} quelbor_glyph_assets PREFIX /quelbor BASE "${out}" FILES ${files})
  qt_add_resources(${target} quelbor_flag_assets PREFIX /quelbor FILES ${flags})
endfunction()
