# Empty dependencies file for nimb_testsupport.
# This may be replaced when dependencies are built.
