field look=(look (face (rgb 100. 84. 12.)) (edge (rgb 55. 20. 0.) type=outer size=3.) (shadow (rgb 0. 0. 0. 60.) distance=6. import=face)) string="Happy Birthday" horizontal=center vertical=center
