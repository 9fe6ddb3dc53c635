; The control file of the example node 1:100/1 in Dallas (area code 214).
address 1:100/1
dial 1-214- 0          ; own area: 1-214-555-1000 is dialled 555-1000
dial 1- 30 1-          ; the rest of the country: as it stands
dial default 100 011-  ; other countries: the international prefix in front
unpublished-cost 200   ; Pvt and Hold nodes, and those without a phone
baud 33600 9600        ; what the host takes for the fastest modems
