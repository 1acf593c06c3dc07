field look=(look (face (rgb 100. 76. 60.)) (shadow (rgb 0. 0. 0. 55.) distance=5. import=face)) string="Our Family" horizontal=center vertical=center
