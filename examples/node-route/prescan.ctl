; Prescan file, carried out before the message scan: net 300 is only called at night.
leave 300/all
