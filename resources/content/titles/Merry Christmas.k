field look=(look (face (rgb 80. 8. 10.)) (edge (rgb 100. 100. 100.) type=outer size=2.) (shadow (rgb 0. 20. 5.) distance=6. import=face)) string="Merry Christmas" horizontal=center vertical=center
