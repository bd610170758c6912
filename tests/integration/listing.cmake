# The integration scripts' listing check (listing.sh).
add_test(NAME shell_listing COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/listing_test.sh")
set_tests_properties(shell_listing PROPERTIES LABELS unit)
